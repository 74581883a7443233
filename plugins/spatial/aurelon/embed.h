// Files embedded in the module.
#pragma once

#include <cstdint>
#include <span>

namespace aurelon {

// DejaVu Sans, the strip font (its licence ships in the bundle's Resources).
std::span<const uint8_t> stripFontData();

}  // namespace aurelon
