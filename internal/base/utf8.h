// UTF-8 encoding of one code point.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// Appends code point `c` to `out` in UTF-8; a surrogate or a value past
// U+10FFFF goes in as U+FFFD.
void AppendUTF8(std::string& out, uint32_t c);

}  // namespace base
