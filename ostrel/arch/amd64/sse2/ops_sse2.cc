#include "ostrel/arch/amd64/sse2/ops_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::amd64::sse2 {

using registry::FailLengthMismatch;

// Every helper stays in this file: code built for SSE2 must not be picked up
// by baseline callers.
namespace {

__m128d absPd(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

// The dither word pair of the value at position p, with the state updates
// that reading it implies (reads and writes never touch the same words: reads
// keep the parity of p, writes take the other one).
int32_t ditherStep(uint32_t* state, unsigned& p) {
  const uint32_t a = state[p];
  state[(p - 1) & 63] += a;
  const uint32_t b = state[(p + 2) & 63];
  state[(p + 1) & 63] += b;
  p = (p + 4) & 63;
  return (static_cast<int32_t>(a) >> 1) + (static_cast<int32_t>(b) >> 1);
}

int dither(double* dst, size_t n, double scale, uint32_t* state, int position, bool add) {
  if (position < 0 || position > 63) registry::FailDitherPosition(position);
  unsigned p = static_cast<unsigned>(position);
  const __m128d vscale = _mm_set1_pd(scale);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const int32_t v0 = ditherStep(state, p);
    const int32_t v1 = ditherStep(state, p);
    __m128d v = _mm_mul_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, v1, v0)), vscale);
    if (add) v = _mm_add_pd(_mm_loadu_pd(dst + i), v);
    _mm_storeu_pd(dst + i, v);
  }
  for (; i < n; ++i) {
    const double value = static_cast<double>(ditherStep(state, p)) * scale;
    dst[i] = add ? dst[i] + value : value;
  }
  return static_cast<int>(p);
}

}  // namespace

void AddBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b) {
  const size_t n = dst.size();
  if (a.size() != n || b.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *x = a.data(), *y = b.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_add_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
  for (; i < n; ++i) d[i] = x[i] + y[i];
}

void AddBlockInPlace(std::span<double> dst, std::span<const double> src) {
  const size_t n = dst.size();
  if (src.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double* s = src.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_add_pd(_mm_loadu_pd(d + i), _mm_loadu_pd(s + i)));
  for (; i < n; ++i) d[i] += s[i];
}

void MulBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b) {
  const size_t n = dst.size();
  if (a.size() != n || b.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *x = a.data(), *y = b.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
  for (; i < n; ++i) d[i] = x[i] * y[i];
}

void MulBlockInPlace(std::span<double> dst, std::span<const double> src) {
  const size_t n = dst.size();
  if (src.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double* s = src.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_mul_pd(_mm_loadu_pd(d + i), _mm_loadu_pd(s + i)));
  for (; i < n; ++i) d[i] *= s[i];
}

void ScaleBlock(std::span<double> dst, std::span<const double> src, double scale) {
  const size_t n = dst.size();
  if (src.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double* s = src.data();
  const __m128d k = _mm_set1_pd(scale);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_mul_pd(_mm_loadu_pd(s + i), k));
  for (; i < n; ++i) d[i] = s[i] * scale;
}

void ScaleBlockInPlace(std::span<double> dst, double scale) {
  const size_t n = dst.size();
  double* d = dst.data();
  const __m128d k = _mm_set1_pd(scale);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(d + i, _mm_mul_pd(_mm_loadu_pd(d + i), k));
  for (; i < n; ++i) d[i] *= scale;
}

void AddMulBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b, double scale) {
  const size_t n = dst.size();
  if (a.size() != n || b.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *x = a.data(), *y = b.data();
  const __m128d k = _mm_set1_pd(scale);
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    _mm_storeu_pd(d + i, _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)), k));
  }
  for (; i < n; ++i) d[i] = (x[i] + y[i]) * scale;
}

void MulAddBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b,
                 std::span<const double> c) {
  const size_t n = dst.size();
  if (a.size() != n || b.size() != n || c.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *x = a.data(), *y = b.data(), *z = c.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    _mm_storeu_pd(d + i,
                  _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)), _mm_loadu_pd(z + i)));
  }
  for (; i < n; ++i) d[i] = x[i] * y[i] + z[i];
}

double MaxAbs(std::span<const double> x) {
  const size_t n = x.size();
  const double* s = x.data();
  __m128d m = _mm_setzero_pd();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) m = _mm_max_pd(m, absPd(_mm_loadu_pd(s + i)));
  double lanes[2];
  _mm_storeu_pd(lanes, m);
  double r = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
  for (; i < n; ++i) {
    const double a = s[i] < 0 ? -s[i] : s[i];
    if (a > r) r = a;
  }
  return r;
}

double Sum(std::span<const double> x) {
  const size_t n = x.size();
  const double* s = x.data();
  __m128d acc = _mm_setzero_pd();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) acc = _mm_add_pd(acc, _mm_loadu_pd(s + i));
  double lanes[2];
  _mm_storeu_pd(lanes, acc);
  double r = lanes[0] + lanes[1];
  if (i < n) r += s[i];
  return r;
}

double DotProduct(std::span<const double> a, std::span<const double> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const double *x = a.data(), *y = b.data();
  __m128d acc = _mm_setzero_pd();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) acc = _mm_add_pd(acc, _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
  double lanes[2];
  _mm_storeu_pd(lanes, acc);
  double r = lanes[0] + lanes[1];
  if (i < n) r += x[i] * y[i];
  return r;
}

void Magnitude(std::span<double> dst, std::span<const double> re, std::span<const double> im) {
  const size_t n = dst.size();
  if (re.size() != n || im.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *r = re.data(), *m = im.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128d vr = _mm_loadu_pd(r + i), vm = _mm_loadu_pd(m + i);
    _mm_storeu_pd(d + i, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(vr, vr), _mm_mul_pd(vm, vm))));
  }
  for (; i < n; ++i) {
    const __m128d p = _mm_set_sd(r[i] * r[i] + m[i] * m[i]);
    d[i] = _mm_cvtsd_f64(_mm_sqrt_sd(p, p));
  }
}

void Power(std::span<double> dst, std::span<const double> re, std::span<const double> im) {
  const size_t n = dst.size();
  if (re.size() != n || im.size() != n) FailLengthMismatch();
  double* d = dst.data();
  const double *r = re.data(), *m = im.data();
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128d vr = _mm_loadu_pd(r + i), vm = _mm_loadu_pd(m + i);
    _mm_storeu_pd(d + i, _mm_add_pd(_mm_mul_pd(vr, vr), _mm_mul_pd(vm, vm)));
  }
  for (; i < n; ++i) d[i] = r[i] * r[i] + m[i] * m[i];
}

int GenerateTPDF(std::span<double> dst, double scale, std::span<uint32_t, 64> state, int position) {
  return dither(dst.data(), dst.size(), scale, state.data(), position, false);
}

int AddDitherTPDF(std::span<double> dst, double scale, std::span<uint32_t, 64> state, int position) {
  return dither(dst.data(), dst.size(), scale, state.data(), position, true);
}

void RotateDecayComplexF32(std::span<float> re, std::span<float> im, std::span<const float> cos,
                           std::span<const float> sin, std::span<const float> decay) {
  const size_t n = re.size();
  if (im.size() != n || cos.size() != n || sin.size() != n || decay.size() != n) FailLengthMismatch();
  float *r = re.data(), *m = im.data();
  const float *c = cos.data(), *s = sin.data(), *k = decay.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 vr = _mm_loadu_ps(r + i), vm = _mm_loadu_ps(m + i);
    const __m128 vc = _mm_loadu_ps(c + i), vs = _mm_loadu_ps(s + i), vk = _mm_loadu_ps(k + i);
    _mm_storeu_ps(r + i, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(vr, vc), _mm_mul_ps(vm, vs)), vk));
    _mm_storeu_ps(m + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vr, vs), _mm_mul_ps(vm, vc)), vk));
  }
  for (; i < n; ++i) {
    const float a = r[i], b = m[i];
    r[i] = (a * c[i] - b * s[i]) * k[i];
    m[i] = (a * s[i] + b * c[i]) * k[i];
  }
}

void RotateDecayAccumulateF32(std::span<float> dst, std::span<float> re, std::span<float> im,
                              std::span<const float> cos, std::span<const float> sin,
                              std::span<const float> decay, std::span<const float> gain) {
  const size_t n = re.size();
  if (dst.size() != n || im.size() != n || cos.size() != n || sin.size() != n || decay.size() != n ||
      gain.size() != n) {
    FailLengthMismatch();
  }
  float *d = dst.data(), *r = re.data(), *m = im.data();
  const float *c = cos.data(), *s = sin.data(), *k = decay.data(), *g = gain.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 vr = _mm_loadu_ps(r + i), vm = _mm_loadu_ps(m + i);
    const __m128 vc = _mm_loadu_ps(c + i), vs = _mm_loadu_ps(s + i), vk = _mm_loadu_ps(k + i);
    const __m128 nr = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(vr, vc), _mm_mul_ps(vm, vs)), vk);
    _mm_storeu_ps(r + i, nr);
    _mm_storeu_ps(m + i, _mm_mul_ps(_mm_add_ps(_mm_mul_ps(vr, vs), _mm_mul_ps(vm, vc)), vk));
    _mm_storeu_ps(d + i, _mm_add_ps(_mm_loadu_ps(d + i), _mm_mul_ps(_mm_loadu_ps(g + i), nr)));
  }
  for (; i < n; ++i) {
    const float a = r[i], b = m[i];
    const float nr = (a * c[i] - b * s[i]) * k[i];
    r[i] = nr;
    m[i] = (a * s[i] + b * c[i]) * k[i];
    d[i] += g[i] * nr;
  }
}

}  // namespace ostrel::arch::amd64::sse2
