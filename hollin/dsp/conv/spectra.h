// Vector forms of the convolver's spectrum products: dst[k][i] = a[i] × b[k][i]
// for the partitions k < count of one signal spectrum a, each product formed
// in double precision (real ar·br − ai·bi, imaginary bi·ar + br·ai) and
// rounded to single precision once, bit for bit the values of the scalar
// form.
//
// count is 1 to kMaxSharedProducts; dst[k] may be b[k], and the last
// destination may be a (every earlier one is distinct from a and from the
// other b). Call only on a CPU with the named instruction set (SSE2 is part
// of every x86-64); the convolver picks the form once, at construction. No
// allocation, any thread.
#pragma once

#include <cstddef>

#include "quandra/internal/fftypes/fftypes.h"

namespace hollin::dsp::conv {

inline constexpr int kMaxSharedProducts = 3;

// Each writes the leading products of every destination, n rounded down to
// its step (4 elements on AVX-512 Foundation and on AVX2, 2 on SSE2), and
// answers that count; the caller forms the rest.
using spectrumProducts = size_t (*)(quandra::Complex64* const* dst, const quandra::Complex64* a,
                                    const quandra::Complex64* const* b, int count, size_t n);
size_t mulSpectraAVX512(quandra::Complex64* const* dst, const quandra::Complex64* a,
                        const quandra::Complex64* const* b, int count, size_t n);

// The same products with each partition's spectrum held apart: bRe[k][i] and
// bIm[k][i] are the real and imaginary parts of b[k][i]. A kernel's spectra
// change far less often than they are multiplied, so keeping them so spares
// every product the shuffles that take an element apart. dst[k] overlaps no
// bRe or bIm; the last destination may be a. Same steps and answer as above.
using splitSpectrumProducts = size_t (*)(quandra::Complex64* const* dst, const quandra::Complex64* a,
                                         const float* const* bRe, const float* const* bIm, int count,
                                         size_t n);
size_t mulSplitSpectraAVX2(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                           const float* const* bIm, int count, size_t n);
size_t mulSplitSpectraSSE2(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                           const float* const* bIm, int count, size_t n);

}  // namespace hollin::dsp::conv
