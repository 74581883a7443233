// The binding's error codes with their fixed texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace korvan::vst3 {

inline constexpr int32_t kErrNotImplemented = -1;
inline constexpr int32_t kErrInvalidArgument = -2;
inline constexpr int32_t kErrNilStream = -3;
inline constexpr int32_t kErrShortRead = -4;
inline constexpr int32_t kErrInvalidLength = -5;
inline constexpr int32_t kErrStreamFailure = -6;
inline constexpr int32_t kErrShortWrite = -7;

// The text of a binding error code; "unknown error" for any other code.
std::string_view ErrorText(int32_t code);

// The sentinel error of each code, made once; compare with Is.
const base::Error& ErrNotImplemented();
const base::Error& ErrInvalidArgument();
const base::Error& ErrNilStream();
const base::Error& ErrShortRead();
const base::Error& ErrInvalidLength();
const base::Error& ErrStreamFailure();
const base::Error& ErrShortWrite();

// A host stream call that answered `code`: "vst3: stream <op> failed with
// tresult 0x<8 hex digits>", wrapping ErrStreamFailure.
base::Error StreamError(std::string_view op, int32_t code);

}  // namespace korvan::vst3
