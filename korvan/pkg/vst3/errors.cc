/*
 * Maps the binding's negative codes to fixed texts and to shared error values. The accessors index
 * one table built on first use, so repeated calls hand out references to the same objects.
 * StreamError formats a host's result code into a message and wraps the stream-failure entry from
 * that table.
 */
#include "korvan/pkg/vst3/errors.h"

#include <cstdio>
#include <string>

namespace korvan::vst3 {

std::string_view ErrorText(int32_t code) {
  switch (code) {
    case kErrNotImplemented: return "not implemented";
    case kErrInvalidArgument: return "invalid argument";
    case kErrNilStream: return "nil stream";
    case kErrShortRead: return "short read";
    case kErrInvalidLength: return "invalid length";
    case kErrStreamFailure: return "stream failure";
    case kErrShortWrite: return "short write";
    default: return "unknown error";
  }
}

namespace {
// Function-local statics: safe to use from the start-up thread before the
// module's own dynamic initialisers have run.
const base::Error& sentinel(int32_t code) {
  // Entry k holds the text of code -(k + 1), so the order must follow the codes. A new code needs
  // a case in ErrorText, an entry here and a larger array.
  static const base::Error errs[7] = {
      base::Error::New(std::string(ErrorText(-1))), base::Error::New(std::string(ErrorText(-2))),
      base::Error::New(std::string(ErrorText(-3))), base::Error::New(std::string(ErrorText(-4))),
      base::Error::New(std::string(ErrorText(-5))), base::Error::New(std::string(ErrorText(-6))),
      base::Error::New(std::string(ErrorText(-7)))};
  // kErrShortRead, -4, gives index 3. There is no range check: code must lie between -7 and -1.
  return errs[-code - 1];
}
}  // namespace

const base::Error& ErrNotImplemented() { return sentinel(kErrNotImplemented); }
const base::Error& ErrInvalidArgument() { return sentinel(kErrInvalidArgument); }
const base::Error& ErrNilStream() { return sentinel(kErrNilStream); }
const base::Error& ErrShortRead() { return sentinel(kErrShortRead); }
const base::Error& ErrInvalidLength() { return sentinel(kErrInvalidLength); }
const base::Error& ErrStreamFailure() { return sentinel(kErrStreamFailure); }
const base::Error& ErrShortWrite() { return sentinel(kErrShortWrite); }

base::Error StreamError(std::string_view op, int32_t code) {
  char hex[16];
  // The unsigned cast prints a negative result as its two's complement: -1 becomes FFFFFFFF.
  std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(code));
  std::string text = "vst3: stream ";
  text += op;
  text += " failed with tresult 0x";
  text += hex;
  return base::Error::Wrap(std::move(text), {ErrStreamFailure()});
}

}  // namespace korvan::vst3
