// Vector forms of the convolver's spectrum product: dst[i] = a[i] × b[i],
// each product formed in double precision (real ar·br − ai·bi, imaginary
// bi·ar + br·ai) and rounded to single precision once, bit for bit the
// values of the scalar form.
//
// Call only on a CPU with the named instruction set (SSE2 is part of every
// x86-64); the convolver picks the form once, at construction. dst may be a
// or b. No allocation, any thread.
#pragma once

#include <cstddef>

#include "quandra/internal/fftypes/fftypes.h"

namespace hollin::dsp::conv {

// Each writes the leading products, n rounded down to its step (4 elements
// on AVX-512 Foundation and on AVX2, 2 on SSE2), and answers that count; the
// caller forms the rest.
size_t mulSpectraAVX512(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n);
size_t mulSpectraAVX2(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n);
size_t mulSpectraSSE2(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n);

}  // namespace hollin::dsp::conv
