// Test support for fixed-size codelets: one table row per forward/inverse
// pair, and the checks every codelet must pass.
//
//   CodeletCase<Complex64> c{"dit64_radix2", 64, forwardDIT64Radix2Complex64,
//                            inverseDIT64Radix2Complex64};
//   c.reads = ReadsRange<1, 2>;  // twiddle entries 1 .. n/2-1
//   CheckCodelet(c);
//
// The reference is independent of every codelet: a DFT in long double over
// exactly reduced angles (naive up to 1024 points, a long-double radix-2 FFT
// above). Twiddle tables come from the same long-double roots, rounded once.
#pragma once

#include <pthread.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/startup.h"

namespace quandra::kernels::testing {

struct LongComplex {
  long double re = 0, im = 0;
};

// e^(-2πik/n) for k < n, in long double with the angle reduced exactly.
inline std::vector<LongComplex> LongRoots(std::size_t n) {
  std::vector<LongComplex> w(n);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (std::size_t k = 0; k < n; ++k) {
    const long double a = -2 * pi * static_cast<long double>(k) / static_cast<long double>(n);
    w[k] = {std::cos(a), std::sin(a)};
  }
  return w;
}

// The plain forward table of n entries, rounded to the element type.
template <class C>
std::vector<C> Twiddles(std::size_t n) {
  std::vector<C> t(n);
  const std::vector<LongComplex> w = LongRoots(n);
  for (std::size_t k = 0; k < n; ++k) t[k] = {static_cast<Real<C>>(w[k].re), static_cast<Real<C>>(w[k].im)};
  return t;
}

// Uniform values in [-1, 1) in both parts.
using quandra::testing::RandomSignal;

// The DFT of x, forward (e^-) or inverse (e^+, times 1/n), in long double.
template <class C>
std::vector<LongComplex> ReferenceDFT(const std::vector<C>& x, bool inverse) {
  const std::size_t n = x.size();
  const std::vector<LongComplex> w = LongRoots(n);
  const long double sign = inverse ? -1.0L : 1.0L;
  std::vector<LongComplex> out(n);
  if (n <= 1024 || (n & (n - 1)) != 0) {
    for (std::size_t k = 0; k < n; ++k) {
      LongComplex s;
      for (std::size_t j = 0; j < n; ++j) {
        const LongComplex r = w[(j * k) % n];
        const long double wr = r.re, wi = sign * r.im;
        s.re += x[j].re * wr - x[j].im * wi;
        s.im += x[j].re * wi + x[j].im * wr;
      }
      out[k] = s;
    }
  } else {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t r = 0;
      for (std::size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
      out[r] = {x[i].re, x[i].im};
    }
    for (std::size_t s = 2; s <= n; s *= 2) {
      const std::size_t h = s / 2, step = n / s;
      for (std::size_t g = 0; g < n; g += s) {
        for (std::size_t j = 0; j < h; ++j) {
          const long double wr = w[j * step].re, wi = sign * w[j * step].im;
          const LongComplex a = out[g + j], b = out[g + j + h];
          const LongComplex t{wr * b.re - wi * b.im, wr * b.im + wi * b.re};
          out[g + j] = {a.re + t.re, a.im + t.im};
          out[g + j + h] = {a.re - t.re, a.im - t.im};
        }
      }
    }
  }
  if (inverse) {
    for (LongComplex& z : out) {
      z.re /= static_cast<long double>(n);
      z.im /= static_cast<long double>(n);
    }
  }
  return out;
}

// ‖y - ref‖₂ / ‖ref‖₂.
template <class C>
double RelativeError(const C* y, const std::vector<LongComplex>& ref) {
  long double num = 0, den = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    const long double dr = y[k].re - ref[k].re, di = y[k].im - ref[k].im;
    num += dr * dr + di * di;
    den += ref[k].re * ref[k].re + ref[k].im * ref[k].im;
  }
  return static_cast<double>(std::sqrt(num / den));
}

// The error a correct codelet stays under: 5·log2(n) units of the element's
// precision.
template <class C>
double ErrorBound(std::size_t n) {
  return 5.0 * std::log2(static_cast<double>(n)) * std::numeric_limits<Real<C>>::epsilon() / 2;
}

template <class C>
bool BitEqual(const C* a, const C* b, std::size_t n) {
  return std::memcmp(a, b, n * sizeof(C)) == 0;
}

// Twiddle read sets for the poison check: entry k of an n-point table.
using ReadSet = bool (*)(std::size_t k, std::size_t n);
inline bool ReadsNone(std::size_t, std::size_t) { return false; }
inline bool ReadsAll(std::size_t, std::size_t) { return true; }
// Entries From .. n/Div - 1.
template <std::size_t From, std::size_t Div>
bool ReadsRange(std::size_t k, std::size_t n) {
  return k >= From && k < n / Div;
}

template <class C>
struct CodeletCase {
  std::string name;
  std::size_t n = 0;
  CodeletFunc<C> forward = nullptr;
  CodeletFunc<C> inverse = nullptr;
  // The twiddle entries the pair reads; every other entry is set to NaN in
  // one run, which must not change a bit. nullptr skips the check.
  ReadSet reads = nullptr;
  // n ones give exactly n at 0 and 0 elsewhere (true of the DIT structures,
  // where only position 0 of each block carries a value).
  bool exactOnes = true;
  // inverse(x) == conj(forward(conj(x)))/n by value: holds when the inverse
  // mirrors the forward operation by operation.
  bool conjugationIdentity = true;
  // Error bound factor over ErrorBound (direct sums grow faster).
  double boundScale = 1.0;
};

// One call's buffers: the four spans with room for sentinels beyond n.
template <class C>
struct CallBuffers {
  static constexpr std::size_t kExtra = 3;
  std::vector<C> dst, src, twiddle, scratch;

  CallBuffers(const std::vector<C>& input, const std::vector<C>& tw)
      : dst(input.size() + kExtra, Sentinel()), src(input), twiddle(tw), scratch(input.size() + kExtra, Sentinel()) {
    src.resize(input.size() + kExtra, Sentinel());
    twiddle.resize(tw.size() + kExtra, Sentinel());
  }
  static C Sentinel() { return {Real<C>(12345.5), Real<C>(-678.25)}; }
};

// Runs fn on a new thread whose stack holds `bytes`; false when the thread
// could not be made.
inline bool RunOnSmallStack(const std::function<void()>& fn, std::size_t bytes = 64 * 1024) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const bool made = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (made) pthread_join(thread, nullptr);
  return made;
}

// Calls f out of place on x with the table tw, every span longer than x by
// a few sentinels; the first x.size() results.
template <class C>
std::vector<C> Run(CodeletFunc<C> f, const std::vector<C>& x, const std::vector<C>& tw, bool* ok = nullptr) {
  CallBuffers<C> b(x, tw);
  const bool served = f(b.dst, b.src, b.twiddle, b.scratch);
  if (ok) *ok = served;
  b.dst.resize(x.size());
  return b.dst;
}

// The same with every span exactly as long as x, as any-size kernels need.
template <class C>
std::vector<C> RunExact(CodeletFunc<C> f, const std::vector<C>& x, const std::vector<C>& tw, bool* ok = nullptr) {
  std::vector<C> dst(x.size()), scratch(x.size());
  const bool served = f(dst, x, tw, scratch);
  if (ok) *ok = served;
  return dst;
}

template <class C>
std::vector<C> Conj(std::vector<C> v) {
  for (C& z : v) z.im = -z.im;
  return v;
}

namespace detail {

template <class C>
void CheckRefusals(const std::string& what, CodeletFunc<C> f, std::size_t n) {
  const std::vector<C> x = RandomSignal<C>(n, 7);
  const std::vector<C> tw = Twiddles<C>(n);
  for (int shortSpan = 0; shortSpan < 4; ++shortSpan) {
    CallBuffers<C> b(x, tw);
    std::span<C> dst(b.dst.data(), shortSpan == 0 ? n - 1 : n);
    std::span<const C> src(b.src.data(), shortSpan == 1 ? n - 1 : n);
    std::span<const C> twiddle(b.twiddle.data(), shortSpan == 2 ? n - 1 : n);
    std::span<C> scratch(b.scratch.data(), shortSpan == 3 ? n - 1 : n);
    EXPECT_FALSE(f(dst, src, twiddle, scratch)) << what << ": span " << shortSpan << " one short";
    const std::vector<C> untouched(n + CallBuffers<C>::kExtra, CallBuffers<C>::Sentinel());
    EXPECT_TRUE(BitEqual(b.dst.data(), untouched.data(), untouched.size())) << what << ": dst written on refusal";
    EXPECT_TRUE(BitEqual(b.scratch.data(), untouched.data(), untouched.size()))
        << what << ": scratch written on refusal";
  }
}

template <class C>
void CheckDirection(const CodeletCase<C>& c, CodeletFunc<C> f, bool inverse) {
  const std::string what = c.name + (inverse ? " inverse" : " forward");
  const std::size_t n = c.n;
  CheckRefusals(what, f, n);
  const std::vector<C> tw = Twiddles<C>(n);
  const std::vector<C> x = RandomSignal<C>(n, static_cast<std::uint32_t>(n));

  // Out of place: accuracy, dst beyond n and src untouched.
  CallBuffers<C> b(x, tw);
  ASSERT_TRUE(f(b.dst, b.src, b.twiddle, b.scratch)) << what;
  EXPECT_LE(RelativeError(b.dst.data(), ReferenceDFT(x, inverse)), c.boundScale * ErrorBound<C>(n)) << what;
  for (std::size_t k = n; k < b.dst.size(); ++k) {
    EXPECT_TRUE(BitEqual(&b.dst[k], &b.src[k], 1)) << what << ": dst[" << k << "] written";
  }
  EXPECT_TRUE(BitEqual(b.src.data(), x.data(), n)) << what << ": src changed";

  // In place equals out of place bit for bit.
  {
    std::vector<C> io = x;
    std::vector<C> scratch(n);
    ASSERT_TRUE(f(io, io, tw, scratch)) << what;
    EXPECT_TRUE(BitEqual(io.data(), b.dst.data(), n)) << what << ": in place differs";
  }

  // Unread twiddle entries poisoned with NaN change nothing.
  if (c.reads) {
    std::vector<C> poisoned = tw;
    const Real<C> nan = std::numeric_limits<Real<C>>::quiet_NaN();
    for (std::size_t k = 0; k < n; ++k) {
      if (!c.reads(k, n)) poisoned[k] = {nan, nan};
    }
    EXPECT_TRUE(BitEqual(Run(f, x, poisoned).data(), b.dst.data(), n)) << what << ": reads a poisoned entry";
  }

  // Impulse at 0: exactly 1 (forward) or 1/n (inverse) everywhere.
  std::vector<C> impulse(n, C{0, 0});
  impulse[0] = {1, 0};
  const Real<C> level = inverse ? Real<C>(1) / static_cast<Real<C>>(n) : Real<C>(1);
  const std::vector<C> yi = Run(f, impulse, tw);
  for (std::size_t k = 0; k < n; ++k) {
    if (yi[k].re != level || yi[k].im != 0) {
      ADD_FAILURE() << what << ": impulse response at " << k << " is (" << yi[k].re << ", " << yi[k].im << ")";
      break;
    }
  }
  if (c.exactOnes) {
    const std::vector<C> yo = Run(f, std::vector<C>(n, C{1, 0}), tw);
    const Real<C> dc = inverse ? Real<C>(1) : static_cast<Real<C>>(n);
    for (std::size_t k = 0; k < n; ++k) {
      if (yo[k].re != (k == 0 ? dc : 0) || yo[k].im != 0) {
        ADD_FAILURE() << what << ": all-ones response at " << k << " is (" << yo[k].re << ", " << yo[k].im << ")";
        break;
      }
    }
  }
}

}  // namespace detail

// Every common check of one pair, with failures named after the case.
template <class C>
void CheckCodelet(const CodeletCase<C>& c) {
  SCOPED_TRACE(c.name);
  detail::CheckDirection(c, c.forward, false);
  detail::CheckDirection(c, c.inverse, true);
  const std::vector<C> tw = Twiddles<C>(c.n);
  const std::vector<C> x = RandomSignal<C>(c.n, 99);
  if (c.conjugationIdentity) {
    const std::vector<C> inv = Run(c.inverse, x, tw);
    const std::vector<C> viaForward = Conj(Run(c.forward, Conj(x), tw));
    const Real<C> s = Real<C>(1) / static_cast<Real<C>>(c.n);
    for (std::size_t k = 0; k < c.n; ++k) {
      if (inv[k].re != viaForward[k].re * s || inv[k].im != viaForward[k].im * s) {
        ADD_FAILURE() << c.name << ": inverse differs from the conjugated forward at " << k;
        break;
      }
    }
  }
  // Forward then inverse returns the input.
  const std::vector<C> back = Run(c.inverse, Run(c.forward, x, tw), tw);
  std::vector<LongComplex> ref(c.n);
  for (std::size_t k = 0; k < c.n; ++k) ref[k] = {x[k].re, x[k].im};
  EXPECT_LE(RelativeError(back.data(), ref), 2 * c.boundScale * ErrorBound<C>(c.n)) << c.name << ": round trip";
}

// Runs both directions of the pair on a thread with a 64 KiB stack and
// compares with a run on this thread.
template <class C>
void CheckOnSmallStack(const CodeletCase<C>& c) {
  const std::vector<C> tw = Twiddles<C>(c.n);
  const std::vector<C> x = RandomSignal<C>(c.n, 5);
  std::vector<C> fwd, inv;
  bool ok1 = false, ok2 = false;
  ASSERT_TRUE(RunOnSmallStack([&] {
    fwd = Run(c.forward, x, tw, &ok1);
    inv = Run(c.inverse, x, tw, &ok2);
  })) << c.name;
  EXPECT_TRUE(ok1 && ok2) << c.name;
  EXPECT_TRUE(BitEqual(fwd.data(), Run(c.forward, x, tw).data(), c.n)) << c.name << " forward on a small stack";
  EXPECT_TRUE(BitEqual(inv.data(), Run(c.inverse, x, tw).data(), c.n)) << c.name << " inverse on a small stack";
}

// The fixture of a suite typed over both precisions whose tests need the
// library started (registries filled, tables built).
template <class C>
class StartedTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureStartedForTesting(); }
};
using Precisions = ::testing::Types<Complex64, Complex128>;

}  // namespace quandra::kernels::testing
