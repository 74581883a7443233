#include "quandra/internal/memory/aligned.h"

#include <limits>

namespace quandra::memory {

const base::Error& ErrOutOfMemory() {
  static const base::Error err = base::Error::New("quandra: out of memory");
  return err;
}

bool CheckedBytes(int64_t n, size_t elem, size_t extra, size_t& bytes) {
  if (n < 0) return false;
  size_t product = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(n), elem, &product)) return false;
  if (__builtin_add_overflow(product, extra, &bytes)) return false;
  // operator new with alignment must not be asked for sizes near the top of
  // the address space either.
  return bytes <= static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()) - AlignmentBytes;
}

}  // namespace quandra::memory
