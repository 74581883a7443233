// The spectrum product's vector bodies, written once over a traits type.
//
// Include only from the per-level files (spectra_sse2.cc, spectra_avx2.cc,
// spectra_avx512.cc): everything here has internal linkage, so each level
// gets its own copy.
//
// Every form computes the same values: a single-precision element widened to
// double is exact, so is the product of two of them (24 + 24 significant bits
// fit in 53), and each part of a[i] × b[i] is one rounded double sum or
// difference of two such products, rounded once more to single precision.
// Only how the lanes are arranged differs.
#pragma once

#include <cstddef>

#include "hollin/dsp/conv/spectra.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace hollin::dsp::conv {
namespace {

// Interleaved lanes: traits T provide kElements (complex elements per step),
// the double-precision vector D, Widen (kElements single-precision elements to
// [re, im] double lanes), NarrowStore, DupRe/DupIm (each element's real or
// imaginary part in both of its lanes), Swap (real and imaginary lanes
// exchanged), Mul, Add and NegateRe (the real lanes' signs flipped). The
// product with b's real part plus the swapped product with b's imaginary
// part, its real lane negated.
template <class T>
size_t mulSpectraWith(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n) {
  size_t i = 0;
  for (; i + T::kElements <= n; i += T::kElements) {
    const typename T::D va = T::Widen(a + i), vb = T::Widen(b + i);
    const typename T::D t1 = T::Mul(va, T::DupRe(vb));
    const typename T::D t2 = T::Mul(T::Swap(va), T::DupIm(vb));
    T::NarrowStore(dst + i, T::Add(t1, T::NegateRe(t2)));
  }
  return i;
}

// Split lanes: traits T provide kElements, D, LoadSplit (kElements elements'
// real parts widened into one D, their imaginary parts into another), Load
// (kElements single-precision numbers widened), StoreJoined (the reverse of
// LoadSplit, each part rounded to single precision), Mul, Add and Sub. The
// scalar form's operations in its order: real ar·br − ai·bi, imaginary
// bi·ar + br·ai. No shuffle within the arithmetic, each element's parts are
// shuffled once on the way in and out, and a's widened lanes serve all
// kCount products of a step. Partition k's parts are bRe[k] and bIm[k].
template <class T, int kCount>
size_t mulSpectraSplitShared(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                             const float* const* bIm, size_t n) {
  using D = typename T::D;
  // Local copies: the stores may alias the caller's pointer arrays as far as
  // the compiler knows.
  quandra::Complex64* out[kCount];
  const float* partRe[kCount];
  const float* partIm[kCount];
  for (int k = 0; k < kCount; ++k) {
    out[k] = dst[k];
    partRe[k] = bRe[k];
    partIm[k] = bIm[k];
  }
  size_t i = 0;
  for (; i + T::kElements <= n; i += T::kElements) {
    D ar, ai;
    T::LoadSplit(a + i, ar, ai);
    for (int k = 0; k < kCount; ++k) {
      const D br = T::Load(partRe[k] + i), bi = T::Load(partIm[k] + i);
      const D re = T::Sub(T::Mul(ar, br), T::Mul(ai, bi));
      const D im = T::Add(T::Mul(bi, ar), T::Mul(br, ai));
      T::StoreJoined(out[k] + i, re, im);
    }
  }
  return i;
}

template <class T>
size_t mulSplitSpectra(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                       const float* const* bIm, int count, size_t n) {
  switch (count) {
    case 1:
      return mulSpectraSplitShared<T, 1>(dst, a, bRe, bIm, n);
    case 2:
      return mulSpectraSplitShared<T, 2>(dst, a, bRe, bIm, n);
    default:
      return mulSpectraSplitShared<T, kMaxSharedProducts>(dst, a, bRe, bIm, n);
  }
}

}  // namespace
}  // namespace hollin::dsp::conv
