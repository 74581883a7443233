// The shared bodies of the radix-4 and radix-4-then-2 codelets.
//
// Every codelet of these two families is one instance of the stage engine
// below: a twiddle-free first radix-4 stage that reads the source in permuted
// order, twiddled radix-4 decimation-in-time stages of sizes 16, 64, ... and,
// for lengths 2·4^k, one radix-2 stage that joins the two halves. The members
// differ only in knobs that the templates take as parameters:
//
// - whether butterfly j = 0 of a twiddled stage multiplies by twiddle[0];
// - where the inverse scale 1/n goes (a real factor on dst after the last
//   stage, folded into the last stage, or nowhere);
// - where the intermediate stages live (see Storage).
//
// The order of every addition and product is fixed here and is the same in
// all members, so results are reproducible bit for bit; storage and loop
// order do not affect the bits. Products are written out (four rounded
// products, one difference, one sum) and the build forbids contraction into
// fused multiply-add. Every butterfly loads all of its inputs before it
// stores, so a stage may read and write the same buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels::radix4 {

using arith::add;
using arith::factor;
using arith::mul;
using arith::scaled;
using arith::sub;

// The library's radix-4 butterfly on (a0, a1, a2, a3), in place; a1..a3
// already carry their twiddles.
template <bool Inverse, class C>
inline void butterfly(C& a0, C& a1, C& a2, C& a3) noexcept {
  const Points<C, 4> y = Butterfly4<C, Inverse>(a0, a1, a2, a3);
  a0 = y[0];
  a1 = y[1];
  a2 = y[2];
  a3 = y[3];
}

// Twiddle-free first stage: position p of the permuted order holds
// src[load(p)]; butterflies on each group of four positions.
template <bool Inverse, std::size_t N, class C, class Load>
inline void firstStage(C* out, const C* src, const Load& load) noexcept {
  for (std::size_t b = 0; b < N; b += 4) {
    C a0 = src[load(b)];
    C a1 = src[load(b + 1)];
    C a2 = src[load(b + 2)];
    C a3 = src[load(b + 3)];
    butterfly<Inverse>(a0, a1, a2, a3);
    out[b] = a0;
    out[b + 1] = a1;
    out[b + 2] = a2;
    out[b + 3] = a3;
  }
}

// Decimation-in-time stage of size s and radix 4 on a transform of length n:
// element q of butterfly j is multiplied by twiddle[q·j·n/s]. With Fold, all
// four butterfly inputs are then scaled part by part before the additions.
template <bool Inverse, bool MulAtZero, bool Fold, std::size_t N, std::size_t S, class C>
inline void twiddledStage(C* out, const C* in, const C* twiddle, Real<C> scale) noexcept {
  constexpr std::size_t quarter = S / 4;
  constexpr std::size_t step = N / S;
  for (std::size_t base = 0; base < N; base += S) {
    for (std::size_t j = 0; j < quarter; ++j) {
      const std::size_t p = base + j;
      C a0 = in[p];
      C a1 = in[p + quarter];
      C a2 = in[p + 2 * quarter];
      C a3 = in[p + 3 * quarter];
      if (MulAtZero || j != 0) {
        const std::size_t k = j * step;
        a1 = mul(factor<Inverse>(twiddle[k]), a1);
        a2 = mul(factor<Inverse>(twiddle[2 * k]), a2);
        a3 = mul(factor<Inverse>(twiddle[3 * k]), a3);
      }
      if constexpr (Fold) {
        a0 = scaled(a0, scale);
        a1 = scaled(a1, scale);
        a2 = scaled(a2, scale);
        a3 = scaled(a3, scale);
      }
      butterfly<Inverse>(a0, a1, a2, a3);
      out[p] = a0;
      out[p + quarter] = a1;
      out[p + 2 * quarter] = a2;
      out[p + 3 * quarter] = a3;
    }
  }
}

// Radix-2 join of the two halves: out[j] = a + w·b, out[j + h] = a - w·b with
// w = twiddle[j].
template <bool Inverse, bool MulAtZero, std::size_t N, class C>
inline void radix2Stage(C* out, const C* in, const C* twiddle) noexcept {
  constexpr std::size_t h = N / 2;
  for (std::size_t j = 0; j < h; ++j) {
    const C a = in[j];
    C t = in[j + h];
    if (MulAtZero || j != 0) t = mul(factor<Inverse>(twiddle[j]), t);
    out[j] = add(a, t);
    out[j + h] = sub(a, t);
  }
}

// Where the stages before the last one live.
enum class Storage {
  // Every stage runs in `work` (dst, or scratch when in place).
  InWork,
  // One local array of n elements for every stage but the last, which
  // writes `work`. Only for lengths whose array stays well within 32 KiB.
  Local,
  // dst and scratch in turn, arranged so that the last stage writes dst and
  // the first stage writes scratch whenever the call is in place. No local
  // arrays at any length.
  PingPong,
};

enum class Scale {
  AfterLast,  // inverse: real factor on dst[0..n) after the last stage and copy
  Folded,     // inverse: folded into the last radix-4 stage
  None,       // no scaling at all (unscaled inverse rows of the six-step codelet)
};

// One member of either family. N is the length; Radix2 selects the
// radix-4-then-2 scheme (N = 2·4^k) over pure radix 4 (N = 4^k);
// MulAtZero says whether butterfly j = 0 of the twiddled radix-4 stages
// multiplies by twiddle[0] (the radix-2 stage always does).
template <std::size_t N, bool Radix2, bool MulAtZero, Storage Store, Scale Sc>
struct Plan {
  static constexpr std::size_t kHalf = Radix2 ? N / 2 : N;  // size of the last radix-4 stage
  static constexpr std::size_t radix4Stages() {
    std::size_t count = 0;
    for (std::size_t s = 1; s < kHalf; s *= 4) ++count;
    return count;
  }
  static constexpr std::size_t kStages = radix4Stages() + (Radix2 ? 1 : 0);
  static_assert(Store != Storage::Local || N * sizeof(Complex128) <= 16 * 1024,
                "local stage arrays must stay within a small stack frame");

  // Runs the stages with stage t (1-based) writing buffer(t). The caller has
  // checked every length.
  template <bool Inverse, class C, class Load, class Buffer>
  static void stages(const C* src, const C* twiddle, const Load& load, const Buffer& buffer) noexcept {
    firstStage<Inverse, N>(buffer(1), src, load);
    laterStages<Inverse, 16, 2>(twiddle, buffer);
  }

  // Stage T, of size S, and the ones after it.
  template <bool Inverse, std::size_t S, std::size_t T, class C, class Buffer>
  static void laterStages(const C* twiddle, const Buffer& buffer) noexcept {
    if constexpr (S <= kHalf) {
      constexpr bool fold = Sc == Scale::Folded && Inverse && !Radix2 && S == N;
      twiddledStage<Inverse, MulAtZero, fold, N, S>(buffer(T), buffer(T - 1), twiddle,
                                                    Real<C>(1) / Real<C>(N));
      laterStages<Inverse, S * 4, T + 1>(twiddle, buffer);
    } else if constexpr (Radix2) {
      radix2Stage<Inverse, true, N>(buffer(T), buffer(T - 1), twiddle);
    }
  }

  // The whole transform into dst[0..N), lengths already checked.
  template <bool Inverse, class C, class Load>
  static void run(C* dst, const C* src, const C* twiddle, C* scratch, const Load& load) noexcept {
    const bool inPlace = dst == src;
    C* work = inPlace ? scratch : dst;
    if constexpr (Store == Storage::InWork) {
      stages<Inverse>(src, twiddle, load, [work](std::size_t) { return work; });
      arith::copyTo(dst, work, N);
    } else if constexpr (Store == Storage::Local) {
      // A stage may run in place (each butterfly reads and writes the same
      // positions), so one array holds every stage but the last.
      std::array<C, N> local;
      C* const a = local.data();
      stages<Inverse>(src, twiddle, load, [a, work](std::size_t t) { return t == kStages ? work : a; });
      arith::copyTo(dst, work, N);
    } else if constexpr (kStages % 2 == 0) {
      // An even count starts in scratch and ends in dst: src is read whole
      // before dst is first written, so no in-place test and no copy.
      stages<Inverse>(src, twiddle, load,
                      [dst, scratch](std::size_t t) { return t % 2 == 1 ? scratch : dst; });
    } else {
      // An odd count starts and ends in the same buffer: dst, or scratch
      // (then copied) when in place.
      C* const first = work;
      C* const other = inPlace ? dst : scratch;
      stages<Inverse>(src, twiddle, load,
                      [first, other](std::size_t t) { return t % 2 == 1 ? first : other; });
      arith::copyTo(dst, first, N);
    }
    if constexpr (Inverse && Sc == Scale::AfterLast) arith::scaleAll(std::span<C>(dst, N), Real<C>(1) / Real<C>(N));
  }

  template <bool Inverse, class C, class Load>
  static bool call(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                   std::span<C> scratch, const Load& load) noexcept {
    if (!arith::fits(N, dst, src, twiddle, scratch)) return false;
    run<Inverse>(dst.data(), src.data(), twiddle.data(), scratch.data(), load);
    return true;
  }
};

// Loads through a start-up permutation table.
struct TableLoad {
  const std::int64_t* table;
  std::size_t operator()(std::size_t p) const noexcept { return static_cast<std::size_t>(table[p]); }
};

// A permutation written into the code: a compile-time table.
template <std::size_t N>
struct FixedLoad {
  std::array<std::uint16_t, N> index;
  std::size_t operator()(std::size_t p) const noexcept { return index[p]; }
};

// Base-4 digit reversal of p over `digits` digits.
constexpr std::size_t reverseDigits4(std::size_t p, int digits) {
  std::size_t r = 0;
  for (int d = 0; d < digits; ++d) {
    r = r * 4 + (p & 3);
    p >>= 2;
  }
  return r;
}

// Base-4 digit-reversed order of N = 4^k.
template <std::size_t N>
consteval FixedLoad<N> digitReversedLoad() {
  int digits = 0;
  for (std::size_t m = 1; m < N; m *= 4) ++digits;
  FixedLoad<N> load{};
  for (std::size_t p = 0; p < N; ++p) load.index[p] = static_cast<std::uint16_t>(reverseDigits4(p, digits));
  return load;
}

// Split-then-digit-reversed order of N = 2·4^k: the even samples in the first
// half, the odd ones in the second, each half digit reversed.
template <std::size_t N>
consteval FixedLoad<N> splitDigitReversedLoad() {
  constexpr std::size_t h = N / 2;
  int digits = 0;
  for (std::size_t m = 1; m < h; m *= 4) ++digits;
  FixedLoad<N> load{};
  for (std::size_t p = 0; p < N; ++p) {
    load.index[p] = static_cast<std::uint16_t>(p / h + 2 * reverseDigits4(p % h, digits));
  }
  return load;
}

// The 8-point DFT of x (natural order): two 4-point butterflies on the even
// and odd samples and a radix-2 join with the factors w1..w3 (no product at
// k = 0). All eight samples are read before the first store, so y may be x.
template <bool Inverse, class C>
inline void eightPointDFT(const C* x, C w1, C w2, C w3, C* y) noexcept {
  C e0 = x[0], e1 = x[2], e2 = x[4], e3 = x[6];
  C o0 = x[1], o1 = x[3], o2 = x[5], o3 = x[7];
  butterfly<Inverse>(e0, e1, e2, e3);
  butterfly<Inverse>(o0, o1, o2, o3);
  const C t1 = mul(w1, o1);
  const C t2 = mul(w2, o2);
  const C t3 = mul(w3, o3);
  y[0] = add(e0, o0);
  y[4] = sub(e0, o0);
  y[1] = add(e1, t1);
  y[5] = sub(e1, t1);
  y[2] = add(e2, t2);
  y[6] = sub(e2, t2);
  y[3] = add(e3, t3);
  y[7] = sub(e3, t3);
}

// The 8-point radix-4-then-2 codelet body, twiddle[1..3] as the join's
// factors; work may even be src.
template <bool Inverse, class C>
inline bool eightPoint(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                       std::span<C> scratch) noexcept {
  if (!arith::fits(std::size_t{8}, dst, src, twiddle, scratch)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  eightPointDFT<Inverse>(src.data(), factor<Inverse>(twiddle[1]), factor<Inverse>(twiddle[2]),
                         factor<Inverse>(twiddle[3]), work);
  arith::copyTo(dst.data(), work, 8);
  if constexpr (Inverse) arith::scaleAll(dst.first(8), Real<C>(0.125));
  return true;
}

}  // namespace quandra::kernels::radix4

// Defines the four members of one length: forward and inverse in both
// precisions, each returning BODY_FWD or BODY_INV (written over the
// parameters dst, src, twiddle and scratch).
#define QUANDRA_CODELET_MEMBERS(STEM, BODY_FWD, BODY_INV)              \
  QUANDRA_CODELET(forward##STEM##Complex64, Complex64) { return BODY_FWD; }   \
  QUANDRA_CODELET(inverse##STEM##Complex64, Complex64) { return BODY_INV; }   \
  QUANDRA_CODELET(forward##STEM##Complex128, Complex128) { return BODY_FWD; } \
  QUANDRA_CODELET(inverse##STEM##Complex128, Complex128) { return BODY_INV; }
