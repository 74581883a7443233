/*
 * Runs a power-of-two transform as a ladder of radix-8 stages over one work buffer. The prologue
 * checks the call and picks dst or scratch as work; the first stage gathers src through the group
 * table, the later stages and the tail then run in place in work, and the result is copied to dst
 * if it was built in scratch. The offset o carries the position in the prepared twiddle table from
 * radix8Stages to radix8Tail, so the tail must come last.
 */
#include "quandra/internal/kernels/radix8_ladder.h"

#include <algorithm>

#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/kernels/same_buffer.h"
#include "quandra/internal/math/complex.h"

namespace quandra::kernels {
namespace {

// What a checked call needs; filled by radix8Prologue and meaningful only when that returned true.
template <class C>
struct Prologue {
  std::span<C> work;
  std::span<const int32_t> groups;
  int64_t limit = 0;
  int tail = 0;
};

// Writes to p alone, so a refused call leaves dst and scratch as they were.
template <class C>
bool radix8Prologue(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                    Prologue<C>& p) {
  const size_t n = src.size();
  if (!radix8Limit(static_cast<int64_t>(n), p.limit, p.tail)) return false;
  if (dst.size() < n || scratch.size() < n || twiddle.size() < n + 8) return false;
  p.groups = radix8GroupIndices(static_cast<int64_t>(n));
  if (p.groups.size() != n / 8) return false;
  // Working in scratch when dst starts at src keeps the first stage from overwriting samples it
  // has yet to gather.
  p.work = SameStart(dst, src) ? scratch.first(n) : dst.first(n);
  return true;
}

template <class C, bool Inverse>
size_t radix8Stages(std::span<C> work, std::span<const C> twiddle, size_t n, size_t limit) {
  size_t o = 0;
  // With limit 512, m takes 8 and 64, and o ends at 7 * 8 + 7 * 64 = 504.
  for (size_t m = 8; 8 * m <= limit; m *= 8) {
    for (size_t s = 0; s < n; s += 8 * m) {
      for (size_t j = 0; j < m; ++j) {
        Points<C, 8> y;
        y[0] = work[s + j];
        // The table holds seven runs of m factors per stage, one run for each k from 1 to 7.
        for (size_t k = 1; k < 8; ++k) y[k] = math::Mul(work[s + j + k * m], twiddle[o + (k - 1) * m + j]);
        Points<C, 8> Y = Butterfly8<C, Inverse>(y);
        for (size_t k = 0; k < 8; ++k) work[s + j + k * m] = Y[k];
      }
    }
    o += 7 * m;
  }
  return o;
}

template <class C, bool Inverse>
void radix8Tail(std::span<C> work, std::span<const C> twiddle, size_t n, int tail, size_t o) {
  if (tail == 2) {
    const size_t h = n / 2;
    for (size_t j = 0; j < h; ++j) {
      C t = math::Mul(twiddle[o + j], work[h + j]);
      C a = work[j];
      work[j] = math::Add(a, t);
      work[h + j] = math::Sub(a, t);
    }
  } else if (tail == 4) {
    const size_t q = n / 4;
    for (size_t j = 0; j < q; ++j) {
      C a = work[j];
      // The factors lie in three runs of q, for b, c and d in turn.
      C b = math::Mul(work[q + j], twiddle[o + j]);
      C c = math::Mul(work[2 * q + j], twiddle[o + q + j]);
      C d = math::Mul(work[3 * q + j], twiddle[o + 2 * q + j]);
      C ac = math::Sub(a, c), bd = math::Sub(b, d);
      // The direction changes only the sign of this quarter turn; the prepared twiddles already
      // belong to the direction.
      C rot = Inverse ? math::MulI(bd) : math::MulNegI(bd);
      work[j] = math::Add(math::Add(math::Add(a, b), c), d);
      work[q + j] = math::Add(ac, rot);
      work[2 * q + j] = math::Sub(math::Add(a, c), math::Add(b, d));
      work[3 * q + j] = math::Sub(ac, rot);
    }
  }
}

}  // namespace

template <class C, bool Inverse>
bool Radix8Ladder(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  Prologue<C> p;
  if (!radix8Prologue<C>(dst, src, twiddle, scratch, p)) return false;
  const size_t n = src.size(), eighth = n / 8;
  const Real<C> scale = Real<C>(1) / static_cast<Real<C>>(n);
  for (size_t g = 0; g < eighth; ++g) {
    const size_t b = static_cast<size_t>(p.groups[g]);
    Points<C, 8> x;
    for (size_t k = 0; k < 8; ++k) {
      x[k] = src[b + k * eighth];
      // Scaling the inputs by 1/n spares a final pass over dst.
      if constexpr (Inverse) x[k] = math::Scale(x[k], scale);
    }
    Points<C, 8> X = Butterfly8<C, Inverse>(x);
    for (size_t k = 0; k < 8; ++k) p.work[8 * g + k] = X[k];
  }
  size_t o = radix8Stages<C, Inverse>(p.work, twiddle, n, static_cast<size_t>(p.limit));
  radix8Tail<C, Inverse>(p.work, twiddle, n, p.tail, o);
  if (p.work.data() != dst.data()) std::copy_n(p.work.data(), n, dst.data());
  return true;
}

// The template body lives here, so other files link against these four instantiations.
template bool Radix8Ladder<Complex64, false>(std::span<Complex64>, std::span<const Complex64>,
                                             std::span<const Complex64>, std::span<Complex64>);
template bool Radix8Ladder<Complex64, true>(std::span<Complex64>, std::span<const Complex64>,
                                            std::span<const Complex64>, std::span<Complex64>);
template bool Radix8Ladder<Complex128, false>(std::span<Complex128>, std::span<const Complex128>,
                                              std::span<const Complex128>, std::span<Complex128>);
template bool Radix8Ladder<Complex128, true>(std::span<Complex128>, std::span<const Complex128>,
                                             std::span<const Complex128>, std::span<Complex128>);

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, forwardRadix8, inverseRadix8,
                       (Radix8Ladder<C, kInverse>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
