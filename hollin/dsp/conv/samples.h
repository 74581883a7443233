// Vector forms of the convolver's sample moves around its transforms: a
// block of real samples into complex elements, and the real parts of an
// inverse transform added into the output accumulator. Each does exactly what
// the plain loop does (a zero imaginary part; one single-precision addition
// per sample) for the leading elements, n rounded down to its step of 8, and
// answers that count; the caller moves the rest. The buffers must not
// overlap. Call only on a CPU with AVX2; no allocation, any thread.
#pragma once

#include <cstddef>

#include "quandra/internal/fftypes/fftypes.h"

namespace hollin::dsp::conv {

// dst[i] = {in[i], +0}.
size_t toComplexAVX2(quandra::Complex64* dst, const float* in, size_t n);
// out[i] += in[i].re.
size_t addRealPartsAVX2(float* out, const quandra::Complex64* in, size_t n);

}  // namespace hollin::dsp::conv
