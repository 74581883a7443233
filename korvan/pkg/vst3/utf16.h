// Text between the system's UTF-8 and the host's fixed UTF-16 buffers.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvan::vst3 {

// Writes src into dst (at least one unit), cut to fit without splitting a
// surrogate pair and always terminated; units behind the terminator stay.
// Each invalid UTF-8 byte becomes U+FFFD.
void putUTF16(std::span<char16_t> dst, std::string_view src);

// The units of src before the first zero unit (all of them when none is
// zero) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string takeUTF16(std::span<const char16_t> src);

}  // namespace korvan::vst3
