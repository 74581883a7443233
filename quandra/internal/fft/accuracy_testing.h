// Test support: the accuracy of a plan through the public API against a
// long-double reference, and the classes of lengths an accuracy table draws
// from. Shared by the accuracy test and the full sweep in bench/; whoever
// includes it links FFTW's long-double build (fftw3l), a reference only.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/fft/dft_testing.h"
#include "quandra/plan.h"

namespace quandra::testing {

// Up to this length the naive long-double DFT is the reference, FFTW's
// long-double transform above.
inline constexpr int kNaiveReferenceMax = 256;

template <class C>
std::vector<LComplex> LongDoubleDFT(std::span<const C> x, bool inverse) {
  const auto n = static_cast<int>(x.size());
  if (n <= kNaiveReferenceMax) return NaiveDFT<C>(x, inverse);
  fftwl_complex* buf = fftwl_alloc_complex(static_cast<size_t>(n));
  const fftwl_plan p = fftwl_plan_dft_1d(n, buf, buf, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    buf[i][0] = x[static_cast<size_t>(i)].re;
    buf[i][1] = x[static_cast<size_t>(i)].im;
  }
  fftwl_execute(p);
  const long double scale = inverse ? 1.0L / n : 1.0L;
  std::vector<LComplex> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = {buf[i][0] * scale, buf[i][1] * scale};
  fftwl_destroy_plan(p);
  fftwl_free(buf);
  return out;
}

// sqrt(Σ|got - want|² / Σ|want|²).
template <class C>
double RelativeRMS(std::span<const C> got, std::span<const LComplex> want) {
  long double err = 0, ref = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const long double dr = got[i].re - want[i].re, di = got[i].im - want[i].im;
    err += dr * dr + di * di;
    ref += want[i].re * want[i].re + want[i].im * want[i].im;
  }
  return static_cast<double>(ref == 0 ? std::sqrt(err) : std::sqrt(err / ref));
}

// The unit errors are counted in: eps·log2 n (eps·1 for n < 2).
template <class C>
double ErrorUnit(int n) {
  return static_cast<double>(std::numeric_limits<Real<C>>::epsilon()) * std::max(1.0, std::log2(double(n)));
}

// A random signal of n points with the values of single precision, so that
// both precisions transform the same numbers, and its exact transforms.
struct AccuracyReference {
  std::vector<LComplex> signal, forward, inverse;
};

inline AccuracyReference MakeAccuracyReference(int n, uint32_t seed) {
  const std::vector<Complex64> x = RandomSignal<Complex64>(n, seed);
  AccuracyReference ref;
  ref.signal.resize(x.size());
  for (size_t i = 0; i < x.size(); ++i) ref.signal[i] = {x[i].re, x[i].im};
  ref.forward = LongDoubleDFT<Complex64>(x, false);
  // IDFT(x)[k] = DFT(x)[-k mod n] / n.
  ref.inverse.resize(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    const LComplex& v = ref.forward[(x.size() - k) % x.size()];
    ref.inverse[k] = {v.re / n, v.im / n};
  }
  return ref;
}

// Relative RMS errors of one plan, in ErrorUnit<C>(n): forward and inverse
// against the reference, and the inverse of the forward against the input.
struct PlanAccuracy {
  double forward = 0, inverse = 0, roundTrip = 0;
  std::string algorithm;
  double Worst() const { return std::max({forward, inverse, roundTrip}); }
  bool Convolves() const { return algorithm == "bluestein" || algorithm == "rader"; }
};

// Empty when no plan can be built or a transform answers an error.
template <class C>
std::optional<PlanAccuracy> MeasurePlanAccuracy(const AccuracyReference& ref) {
  const auto n = static_cast<int>(ref.signal.size());
  auto plan = NewPlanT<C>(n);
  if (!plan.ok()) return std::nullopt;
  std::vector<C> x(ref.signal.size());
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = {static_cast<Real<C>>(ref.signal[i].re), static_cast<Real<C>>(ref.signal[i].im)};
  }
  std::vector<C> spectrum(x.size()), inverse(x.size()), back(x.size());
  if ((*plan)->Forward(spectrum, x) || (*plan)->Inverse(inverse, x) || (*plan)->Inverse(back, spectrum)) {
    return std::nullopt;
  }
  const double unit = ErrorUnit<C>(n);
  PlanAccuracy a;
  a.forward = RelativeRMS<C>(spectrum, ref.forward) / unit;
  a.inverse = RelativeRMS<C>(inverse, ref.inverse) / unit;
  a.roundTrip = RelativeRMS<C>(back, ref.signal) / unit;
  a.algorithm = (*plan)->Algorithm();
  return a;
}

// The class of n, the first that fits in this order: "power of two",
// "{3,5,7}*2^k", "next to 2^k" (2^k ± 1 or ± 2), "smooth" ({2,3,5,7,11}-smooth),
// "prime", "2*prime", "prime power", "other".
inline std::string LengthClass(int n) {
  const auto isPrime = [](int64_t v) {
    if (v < 2) return false;
    for (int64_t d = 2; d * d <= v; ++d) {
      if (v % d == 0) return false;
    }
    return true;
  };
  int odd = n;
  while (odd % 2 == 0) odd /= 2;
  if (odd == 1) return "power of two";
  if (odd == 3 || odd == 5 || odd == 7) return "{3,5,7}*2^k";
  int64_t p2 = 1;
  while (p2 * 2 <= n) p2 *= 2;
  for (int64_t near : {p2, 2 * p2}) {
    if (std::abs(n - near) <= 2) return "next to 2^k";
  }
  int rest = n;
  for (int p : {2, 3, 5, 7, 11}) {
    while (rest % p == 0) rest /= p;
  }
  if (rest == 1) return "smooth";
  if (isPrime(n)) return "prime";
  if (n % 2 == 0 && isPrime(n / 2)) return "2*prime";
  int base = 2;
  while (n % base != 0) ++base;  // the least prime factor
  int power = n;
  while (power % base == 0) power /= base;
  if (power == 1) return "prime power";
  return "other";
}

}  // namespace quandra::testing
