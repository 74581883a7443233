// The rows of codelet_models.h, written once for the per-level units: each
// model becomes a forward function of its own, so that its direction folds
// as the kernels' did.
#pragma once

#include <span>

#include "bench/codelet_models.h"
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_model_testing.h"
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_model_testing.h"

namespace bench {
namespace {

template <class C, auto model>
bool Forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return model(dst, src, twiddle, scratch, false);
}

}  // namespace
}  // namespace bench

#define QUANDRA_ROW(Level, N, Kind, Elem, ...)                                       \
  ModelledKernel<quandra::Elem>{#Level "Size" #N #Kind, N,                           \
                                quandra::amd64::Forward##Level##Size##N##Kind##Elem##Asm, \
                                Forward<quandra::Elem, __VA_ARGS__>}
#define QUANDRA_SMALL8(Level, Kind, Elem, join) \
  QUANDRA_ROW(Level, 8, Kind, Elem, quandra::amd64::model::Size8Scheme<quandra::Elem, quandra::amd64::small_members::join>)
#define QUANDRA_GRID(Level, N, Kind, grid) \
  QUANDRA_ROW(Level, N, Kind, Complex64,   \
              quandra::amd64::model::Size##N##Scheme<quandra::Complex64, quandra::amd64::small_members::grid>)
#define QUANDRA_RADIX2(Level, N, Kind, Elem, plan) \
  QUANDRA_ROW(Level, N, Kind, Elem,                \
              quandra::amd64::model::Radix2Scheme<quandra::Elem, N, quandra::amd64::radix2_members::plan>)
#define QUANDRA_SIZE4(Level, Elem) QUANDRA_ROW(Level, 4, Radix4, Elem, quandra::amd64::model::Size4Scheme<quandra::Elem>)
