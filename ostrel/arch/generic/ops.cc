/*
 * Computes the block operations with plain scalar loops, using no vector instructions explicitly.
 * Operations that need equal lengths compare them before touching an element, and a mismatch ends
 * in a fault that does not return. The reductions accept empty input and answer 0. Nothing is kept
 * between calls: the dither state and the rotating (re, im) values live in the caller's arrays and
 * are updated in place.
 */
#include "ostrel/arch/generic/ops.h"

#include <cmath>
#include <cstddef>

#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::generic {

using registry::FailLengthMismatch;

namespace {

// Serves both dither entry points; add chooses between adding to dst and overwriting it. The
// caller must pass the returned position back with the same state, so that a signal cut into
// blocks gets the same values as one processed whole.
int dither(std::span<double> dst, double scale, std::span<uint32_t, 64> state, int position, bool add) {
  if (position < 0 || position > 63) registry::FailDitherPosition(position);
  // Unsigned arithmetic lets p - 1 wrap at 0, and the mask then turns it into 63.
  unsigned p = static_cast<unsigned>(position);
  for (double& d : dst) {
    const uint32_t a = state[p];
    state[(p - 1) & 63] += a;
    const uint32_t b = state[(p + 2) & 63];
    state[(p + 1) & 63] += b;
    // Halving both words first keeps the sum inside int32_t: each half lies in -2^30 to 2^30 - 1,
    // so the sum is at least -2^31 and at most 2^31 - 2.
    const int32_t v = (static_cast<int32_t>(a) >> 1) + (static_cast<int32_t>(b) >> 1);
    const double value = static_cast<double>(v) * scale;
    d = add ? d + value : value;
    p = (p + 4) & 63;
  }
  // An empty dst returns the position unchanged; one sample from position 60 returns 0.
  return static_cast<int>(p);
}

}  // namespace

void AddBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b) {
  if (a.size() != dst.size() || b.size() != dst.size()) FailLengthMismatch();
  // Each element is read before the same index is written, so dst may be exactly a or b.
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = a[i] + b[i];
}

void AddBlockInPlace(std::span<double> dst, std::span<const double> src) {
  if (src.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] += src[i];
}

void MulBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b) {
  if (a.size() != dst.size() || b.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = a[i] * b[i];
}

void MulBlockInPlace(std::span<double> dst, std::span<const double> src) {
  if (src.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] *= src[i];
}

void ScaleBlock(std::span<double> dst, std::span<const double> src, double scale) {
  if (src.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = src[i] * scale;
}

void ScaleBlockInPlace(std::span<double> dst, double scale) {
  for (double& d : dst) d *= scale;
}

void AddMulBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b, double scale) {
  if (a.size() != dst.size() || b.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = (a[i] + b[i]) * scale;
}

void MulAddBlock(std::span<double> dst, std::span<const double> a, std::span<const double> b,
                 std::span<const double> c) {
  if (a.size() != dst.size() || b.size() != dst.size() || c.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = a[i] * b[i] + c[i];
}

void AddScaledBlockInPlace(std::span<double> dst, std::span<const double> src, double scale) {
  if (src.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = src[i] * scale + dst[i];
}

double MaxAbs(std::span<const double> x) {
  double m = 0;
  for (double v : x) {
    const double a = std::fabs(v);
    // A NaN fails this comparison and is skipped: -3, 2 and NaN give 3.
    if (a > m) m = a;
  }
  return m;
}

double Sum(std::span<const double> x) {
  double s = 0;
  // Adds in index order; another order could round differently.
  for (double v : x) s += v;
  return s;
}

double DotProduct(std::span<const double> a, std::span<const double> b) {
  // Unequal lengths are no fault here: with 3 and 5 elements, the first 3 count.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

void Magnitude(std::span<double> dst, std::span<const double> re, std::span<const double> im) {
  if (re.size() != dst.size() || im.size() != dst.size()) FailLengthMismatch();
  // Parts 3 and 4 give 5. The squares are formed directly, so a part of 1e200 gives infinity.
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void Power(std::span<double> dst, std::span<const double> re, std::span<const double> im) {
  if (re.size() != dst.size() || im.size() != dst.size()) FailLengthMismatch();
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = re[i] * re[i] + im[i] * im[i];
}

int GenerateTPDF(std::span<double> dst, double scale, std::span<uint32_t, 64> state, int position) {
  return dither(dst, scale, state, position, false);
}

int AddDitherTPDF(std::span<double> dst, double scale, std::span<uint32_t, 64> state, int position) {
  return dither(dst, scale, state, position, true);
}

void RotateDecayComplexF32(std::span<float> re, std::span<float> im, std::span<const float> cos,
                           std::span<const float> sin, std::span<const float> decay) {
  const size_t n = re.size();
  if (im.size() != n || cos.size() != n || sin.size() != n || decay.size() != n) FailLengthMismatch();
  for (size_t i = 0; i < n; ++i) {
    // Both old parts are saved because re[i] is overwritten before im[i] is computed from it. For
    // (1, 0) with cos 0, sin 1 and decay 0.5, the result is (0, 0.5).
    const float r = re[i], m = im[i];
    re[i] = (r * cos[i] - m * sin[i]) * decay[i];
    im[i] = (r * sin[i] + m * cos[i]) * decay[i];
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
  for (size_t i = 0; i < n; ++i) {
    const float r = re[i], m = im[i];
    const float nr = (r * cos[i] - m * sin[i]) * decay[i];
    re[i] = nr;
    im[i] = (r * sin[i] + m * cos[i]) * decay[i];
    // The sum takes the new real part, after rotation and decay. For (0, -1) with cos 0, sin 1,
    // decay 0.5 and gain 2, nr is 0.5 and dst grows by 1.
    dst[i] += gain[i] * nr;
  }
}

}  // namespace ostrel::arch::generic
