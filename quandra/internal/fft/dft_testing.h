// Test support: a naive DFT in long double and error measures, random
// inputs, the plain twiddle table and a bit-for-bit comparison.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::testing {

struct LComplex {
  long double re = 0, im = 0;
};

// X[k] = sum_j x[j] e^(∓2πi jk/n), scaled by 1/n for the inverse. Only the
// bins listed (all when empty) are computed.
template <class C>
std::vector<LComplex> NaiveDFT(std::span<const C> x, bool inverse, std::span<const int64_t> bins = {}) {
  const auto n = static_cast<int64_t>(x.size());
  std::vector<int64_t> all;
  if (bins.empty()) {
    all.resize(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) all[static_cast<size_t>(k)] = k;
    bins = all;
  }
  const long double sign = inverse ? 1.0L : -1.0L;
  const long double twoPi = 6.283185307179586476925286766559L;
  std::vector<LComplex> roots(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    const long double a = sign * twoPi * static_cast<long double>(k) / static_cast<long double>(n);
    roots[static_cast<size_t>(k)] = {std::cos(a), std::sin(a)};
  }
  std::vector<LComplex> out(bins.size());
  for (size_t b = 0; b < bins.size(); ++b) {
    const int64_t k = bins[b];
    long double re = 0, im = 0;
    int64_t idx = 0;
    for (int64_t j = 0; j < n; ++j, idx = (idx + k) % n) {
      const long double c = roots[static_cast<size_t>(idx)].re, s = roots[static_cast<size_t>(idx)].im;
      re += x[j].re * c - x[j].im * s;
      im += x[j].re * s + x[j].im * c;
    }
    if (inverse) {
      re /= n;
      im /= n;
    }
    out[b] = {re, im};
  }
  return out;
}

template <class C>
std::vector<C> RandomSignal(int64_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<C> x(static_cast<size_t>(n));
  for (auto& v : x) {
    v.re = static_cast<Real<C>>(dist(rng));
    v.im = static_cast<Real<C>>(dist(rng));
  }
  return x;
}

// max |got - want| / max |want| over the listed bins (all when empty).
template <class C>
double RelativeError(std::span<const C> got, const std::vector<LComplex>& want,
                     std::span<const int64_t> bins = {}) {
  long double maxErr = 0, maxRef = 0;
  for (size_t b = 0; b < want.size(); ++b) {
    const size_t k = bins.empty() ? b : static_cast<size_t>(bins[b]);
    const long double dr = got[k].re - want[b].re, di = got[k].im - want[b].im;
    maxErr = std::max(maxErr, std::sqrt(dr * dr + di * di));
    maxRef = std::max(maxRef, std::sqrt(want[b].re * want[b].re + want[b].im * want[b].im));
  }
  return maxRef == 0 ? static_cast<double>(maxErr) : static_cast<double>(maxErr / maxRef);
}

// The relative error against NaiveDFT(src) over every step-th bin from 0.
template <class C>
double RelativeErrorOfDFT(std::span<const C> got, std::span<const C> src, bool inverse, size_t step = 1) {
  std::vector<int64_t> bins;
  for (size_t k = 0; k < src.size(); k += step) bins.push_back(static_cast<int64_t>(k));
  return RelativeError<C>(got, NaiveDFT<C>(src, inverse, bins), bins);
}

// The plain forward table e^(-2πik/n), k < n: the angle in double, rounded
// once to the element type.
template <class C>
std::vector<C> Twiddle(size_t n) {
  std::vector<C> t(n);
  for (size_t k = 0; k < n; ++k) {
    double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    t[k] = C{static_cast<Real<C>>(std::cos(a)), static_cast<Real<C>>(std::sin(a))};
  }
  return t;
}

// The first n elements of a and b hold the same bits.
template <class C>
bool SameBits(const std::vector<C>& a, const std::vector<C>& b, size_t n) {
  return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(C)) == 0;
}

template <class C>
double MaxAbsDiff(std::span<const C> a, std::span<const C> b) {
  double m = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    m = std::max(m, static_cast<double>(std::hypot(a[i].re - b[i].re, a[i].im - b[i].im)));
  }
  return m;
}

}  // namespace quandra::testing
