#include "quandra/internal/kernels/pass_bindings.h"

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/pass_kernels.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

int64_t Radix8LimitFrom(int64_t n, int64_t minSize) {
  int64_t limit = 0;
  int tail = 0;
  if (n < minSize || !radix8Limit(n, limit, tail)) return 0;
  return limit;
}

template <class C>
Real<C> Scale(bool inverse, size_t n) {
  return inverse ? Real<C>(1) / static_cast<Real<C>>(n) : Real<C>(1);
}

template <class C, bool Inverse, bool Fused>
bool Radix4(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  if (!radix4AVX2SizeOK(n)) return false;
  std::span<const int32_t> groups = radix4GroupIndices(n);
  const int64_t limit = radix4AVX2Limit(n);
  if constexpr (std::is_same_v<C, Complex64>) {
    return amd64::Radix4Complex64Asm(dst, src, twiddle, scratch, groups, limit, Inverse, Fused,
                                     Scale<C>(Inverse, src.size()));
  } else {
    return amd64::Radix4Complex128Asm(dst, src, twiddle, scratch, groups, limit, Inverse, Fused,
                                      Scale<C>(Inverse, src.size()));
  }
}

enum class Radix8Kind { AVX2, AVX512 };

template <class C, bool Inverse, Radix8Kind Kind>
bool Radix8(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  int64_t limit = 0;
  if constexpr (Kind == Radix8Kind::AVX2) {
    limit = radix8AVX2Limit(n);
  } else if constexpr (std::is_same_v<C, Complex64>) {
    limit = radix8AVX512Limit64(n);
  } else {
    limit = radix8AVX512Limit128(n);
  }
  if (limit == 0) return false;
  std::span<const int32_t> groups = radix8GroupIndices(n);
  const Real<C> scale = Scale<C>(Inverse, src.size());
  if constexpr (std::is_same_v<C, Complex64>) {
    if constexpr (Kind == Radix8Kind::AVX2) {
      return amd64::Radix8Complex64Asm(dst, src, twiddle, scratch, groups, limit, Inverse, scale);
    } else {
      return amd64::Radix8AVX512Complex64Asm(dst, src, twiddle, scratch, groups, limit, Inverse, scale);
    }
  } else {
    if constexpr (Kind == Radix8Kind::AVX2) {
      return amd64::Radix8Complex128Asm(dst, src, twiddle, scratch, groups, limit, Inverse, scale);
    } else {
      return amd64::Radix8AVX512Complex128Asm(dst, src, twiddle, scratch, groups, limit, Inverse, scale);
    }
  }
}

bool AVX512Radix2Size(size_t n) { return n == 1024 || n == 4096 || n == 8192 || n == 16384; }

}  // namespace

bool radix4AVX2SizeOK(int64_t n) { return radix4AVX2Limit(n) != 0; }
bool radix8SizeOK(int64_t n) { return Radix8LimitFrom(n, radix8MinSize) != 0; }
int64_t radix8AVX2Limit(int64_t n) { return Radix8LimitFrom(n, 32); }
int64_t radix8AVX512Limit64(int64_t n) { return Radix8LimitFrom(n, 64); }
int64_t radix8AVX512Limit128(int64_t n) { return Radix8LimitFrom(n, 32); }

#define QUANDRA_BINDING(Name, C, Body)                                                                  \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) { \
    return Body(dst, src, twiddle, scratch);                                                             \
  }
QUANDRA_BINDING(forwardRadix4AVX2Complex64, Complex64, (Radix4<Complex64, false, false>))
QUANDRA_BINDING(inverseRadix4AVX2Complex64, Complex64, (Radix4<Complex64, true, false>))
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex64, Complex64, (Radix4<Complex64, false, true>))
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex64, Complex64, (Radix4<Complex64, true, true>))
QUANDRA_BINDING(forwardRadix4AVX2Complex128, Complex128, (Radix4<Complex128, false, false>))
QUANDRA_BINDING(inverseRadix4AVX2Complex128, Complex128, (Radix4<Complex128, true, false>))
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex128, Complex128, (Radix4<Complex128, false, true>))
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex128, Complex128, (Radix4<Complex128, true, true>))
QUANDRA_BINDING(forwardRadix8AVX2Complex64, Complex64, (Radix8<Complex64, false, Radix8Kind::AVX2>))
QUANDRA_BINDING(inverseRadix8AVX2Complex64, Complex64, (Radix8<Complex64, true, Radix8Kind::AVX2>))
QUANDRA_BINDING(forwardRadix8AVX2Complex128, Complex128, (Radix8<Complex128, false, Radix8Kind::AVX2>))
QUANDRA_BINDING(inverseRadix8AVX2Complex128, Complex128, (Radix8<Complex128, true, Radix8Kind::AVX2>))
QUANDRA_BINDING(forwardRadix8AVX512Complex64, Complex64, (Radix8<Complex64, false, Radix8Kind::AVX512>))
QUANDRA_BINDING(inverseRadix8AVX512Complex64, Complex64, (Radix8<Complex64, true, Radix8Kind::AVX512>))
QUANDRA_BINDING(forwardRadix8AVX512Complex128, Complex128, (Radix8<Complex128, false, Radix8Kind::AVX512>))
QUANDRA_BINDING(inverseRadix8AVX512Complex128, Complex128, (Radix8<Complex128, true, Radix8Kind::AVX512>))
#undef QUANDRA_BINDING

namespace {

// The start-up bit-reversal table of a length the AVX-512 radix-2 binding
// serves, or an empty one.
std::span<const int64_t> AVX512Radix2Table(size_t n) {
  if (!AVX512Radix2Size(n)) return {};
  switch (n) {
    case 1024: return bitrevSize1024Radix2;
    case 4096: return bitrevSize4096Radix2;
    case 8192: return bitrevSize8192Radix2;
    default: return bitrevSize16384Radix2;
  }
}

}  // namespace

bool forwardAVX512Radix2Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                  std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  const auto table = AVX512Radix2Table(src.size());
  return !table.empty() && amd64::ForwardAVX512Complex64Asm(dst, src, twiddle, scratch, table);
}
bool inverseAVX512Radix2Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                  std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  const auto table = AVX512Radix2Table(src.size());
  return !table.empty() && amd64::InverseAVX512Complex64Asm(dst, src, twiddle, scratch, table);
}

namespace {

template <class C>
constexpr size_t kRadix8AVX512Min =
    std::is_same_v<C, Complex64> ? amd64::kRadix8AVX512MinComplex64 : amd64::kRadix8AVX512MinComplex128;

template <class C>
void RunCheckedRadix8(C* dst, const C* src, const C* twiddle, C* scratch, size_t n, const int32_t* groups,
                      const int32_t* owner, int64_t limit, bool inverse) {
  const Real<C> scale = Scale<C>(inverse, n);
  if constexpr (std::is_same_v<C, Complex64>) {
    amd64::Radix8AVX512Complex64Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  } else {
    amd64::Radix8AVX512Complex128Checked(dst, src, twiddle, scratch, n, groups, owner, limit, inverse, scale);
  }
}

}  // namespace

template <class C>
bool CheckedRadix8Pass<C>::Resolve(CodeletFunc<C> forward, CodeletFunc<C> inverse, int64_t n, size_t forwardTwiddle,
                                   size_t inverseTwiddle) {
  CodeletFunc<C> ownForward = nullptr, ownInverse = nullptr;
  if constexpr (std::is_same_v<C, Complex64>) {
    ownForward = forwardRadix8AVX512Complex64;
    ownInverse = inverseRadix8AVX512Complex64;
  } else {
    ownForward = forwardRadix8AVX512Complex128;
    ownInverse = inverseRadix8AVX512Complex128;
  }
  if (forward != ownForward || inverse != ownInverse || n <= 0) return false;
  const auto size = static_cast<size_t>(n);
  const int64_t limit = std::is_same_v<C, Complex64> ? radix8AVX512Limit64(n) : radix8AVX512Limit128(n);
  const std::span<const int32_t> groups = radix8GroupIndices(n);
  for (size_t twiddle : {forwardTwiddle, inverseTwiddle}) {
    if (limit == 0 ||
        !amd64::PassAccepts(8, kRadix8AVX512Min<C>, size, size, twiddle, size, groups.size(), limit)) {
      return false;
    }
  }
  std::vector<int32_t> owner(size / 8);
  if (!amd64::InvertPassGroups(groups.data(), owner.size(), owner.data())) owner.clear();
  n_ = size;
  limit_ = limit;
  groups_ = groups;
  owner_ = std::move(owner);
  return true;
}

template <class C>
void CheckedRadix8Pass<C>::Forward(C* dst, const C* src, const C* twiddle, C* scratch) const {
  RunCheckedRadix8<C>(dst, src, twiddle, scratch, n_, groups_.data(), owner_.empty() ? nullptr : owner_.data(),
                      limit_, false);
}

template <class C>
void CheckedRadix8Pass<C>::Inverse(C* dst, const C* src, const C* twiddle, C* scratch) const {
  RunCheckedRadix8<C>(dst, src, twiddle, scratch, n_, groups_.data(), owner_.empty() ? nullptr : owner_.data(),
                      limit_, true);
}

template class CheckedRadix8Pass<Complex64>;
template class CheckedRadix8Pass<Complex128>;

}  // namespace quandra::kernels
