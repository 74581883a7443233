// The rows of codelet_models.h, written once for the per-level units: each
// model becomes a forward function of its own, so that its direction folds
// as the kernels' did.
#pragma once

#include <span>

#include "bench/codelet_models.h"
#include "quandra/internal/asm/amd64/codelet_models_testing.h"

namespace bench {
namespace {

template <class C, auto model>
bool Forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return model(dst, src, twiddle, scratch, false);
}

}  // namespace
}  // namespace bench

// One row of codelet_models_testing.h's lists.
#define QUANDRA_BENCH_ROW(Level, N, Kind, Elem, Scheme, config)                                   \
  ModelledKernel<quandra::Elem>{#Level "Size" #N #Kind, N, quandra::amd64::Forward##Level##Size##N##Kind##Elem##Asm, \
                                Forward<quandra::Elem, QUANDRA_MODEL(Scheme, N, Elem, config)>},
