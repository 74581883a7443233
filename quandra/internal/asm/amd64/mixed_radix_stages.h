// One combining stage of the mixed-radix engine for an odd prime radix p
// (3, 5, 7, 11) on 256-bit vectors: p sub-transforms of length `span`, row r
// at input[r*span ...], are twiddled by `table` (entry r*span + j) and joined
// by radix-p butterflies into dst, element r of column j at r*span + j.
//
// Only the columns that fill whole vectors are computed (4 per step in single
// precision, 2 in double); the caller finishes columns from span rounded down
// to that multiple. A span below one vector writes nothing. The caller keeps
// every other precondition: arrays of at least p*span elements, dst apart
// from input and table, a table for the direction of `inverse`. Needs AVX2
// and FMA.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

// The radices of the stages, as X(P, ...) rows.
#define QUANDRA_MIXED_RADIX_STAGES(X, ...) \
  X(3, __VA_ARGS__) X(5, __VA_ARGS__) X(7, __VA_ARGS__) X(11, __VA_ARGS__)

#define QUANDRA_STAGE(P, Elem)                                                                               \
  void MixedRadixStage##P##Elem##AVX2Asm(std::span<Elem> dst, std::span<const Elem> input,                 \
                                         std::span<const Elem> table, int64_t span, bool inverse);
QUANDRA_MIXED_RADIX_STAGES(QUANDRA_STAGE, Complex64)
QUANDRA_MIXED_RADIX_STAGES(QUANDRA_STAGE, Complex128)
#undef QUANDRA_STAGE

// The butterfly constants cos(2 pi m / p) and sin(2 pi m / p), m = 1..(p-1)/2,
// in double precision (the kernels round them to their precision).
double MixedRadixCos(int p, int m);
double MixedRadixSin(int p, int m);

}  // namespace quandra::amd64

namespace quandra::amd64 {

// The mixed-radix engine's single-precision steps on one vector level, in
// the portable code's operations and order (but for tableStage, which is the
// fused stage above), chosen once when a plan is built. Every pointer but
// gatherLeaves is set; the level's CPU needs are those of its name.
struct MixedRadixLevel {
  // Elements (single-precision columns) per vector.
  int64_t width;
  // The portable stage of radix p (3, 5, 7, 11; any other writes nothing),
  // width columns per step: row r >= 1 of column j times its factor
  // table[r*span + j] (real w.re·x.re − w.im·x.im, imaginary w.im·x.re +
  // w.re·x.im, each product rounded), then the radix-3 butterfly or the odd
  // butterfly with the constants cosT/sinT (p/2 entries each), element r of
  // column j to dst[r*span + j]. span must be a multiple of width; dst may
  // be input (each column is read whole before it is written), not table.
  // A factor pre other than 0 first multiplies every input element as
  // scaleReal does, and a factor post other than 0 every result as scale
  // does, before it is stored: the inverse's separate passes folded in.
  // The same is done for `count` stages one after another (dst and input
  // p·span elements further each), with the same table.
  void (*oddStage)(Complex64* dst, const Complex64* input, const Complex64* table, int64_t span, int p,
                   const float* cosT, const float* sinT, bool inverse, float pre, float post, int64_t count);
  // The strided inputs of `rows` leaves of n elements each, leaf j reading
  // src[j·stride + i·rows·stride]: dst[j·n + i] for i < n, bit moves. Each
  // whole vector of elements is assembled in a register and stored at once,
  // so that a leaf codelet's vector load of it forwards from one store. dst
  // overlaps no element read.
  void (*gather)(Complex64* dst, const Complex64* src, int64_t rows, int64_t n, int64_t stride);
  // MixedRadixStage{p}Complex64AVX2Asm at this width, the same operations
  // column for column: only the columns of whole width-column steps are
  // computed. pre, post and count as for oddStage. swapped, unless null,
  // is table with every entry's parts exchanged (the same p·span entries),
  // read in place of exchanging them in a register; a level that does not
  // take it (swappedTables false) ignores it.
  void (*tableStage)(Complex64* dst, const Complex64* input, const Complex64* table, int64_t span, int p,
                     bool inverse, float pre, float post, int64_t count, const Complex64* swapped);
  // dst[i] = (s·re, s·im) for i < n, as the engine scales a leaf codelet's
  // inverse.
  void (*scaleReal)(Complex64* dst, int64_t n, float s);
  // dst[i] = (s, 0)·dst[i] for i < n in the portable complex product's
  // operations (real s·re − 0·im, imaginary 0·re + s·im): the engine's 1/n.
  void (*scale)(Complex64* dst, int64_t n, float s);
  // `count` last levels of radix 4 in the portable operations: child c
  // reads a_m = src[c·childStep + m·stride], multiplies a_1..a_3 by w
  // (the portable product) and writes the 4-point butterfly of a to
  // dst[4c .. 4c+3]. dst overlaps no element read.
  void (*lastLevels4)(Complex64* dst, const Complex64* src, int64_t count, int64_t childStep, int64_t stride,
                      Complex64 w, bool inverse);
  // The strided inputs of all `count` leaves of n elements of a transform
  // at once, leaf b reading src[b + i·count]: dst[offsets[b] + i] for i < n,
  // bit moves, in an order that reads each line of src while it is cached.
  // Null: the level gathers per parent (gather). dst overlaps no element
  // read.
  void (*gatherLeaves)(Complex64* dst, const Complex64* src, const int64_t* offsets, int64_t count, int64_t n);
  // Whether tableStage reads swapped tables (a plan makes them only then).
  bool swappedTables;
};

// The radix-4 last levels on 256-bit vectors (one child per register);
// needs AVX2 and FMA.
void MixedRadixLastLevels4Complex64AVX2Asm(Complex64* dst, const Complex64* src, int64_t count, int64_t childStep,
                                           int64_t stride, Complex64 w, bool inverse);

// Four elements per 256-bit vector; needs AVX2 and FMA.
extern const MixedRadixLevel kMixedRadixAVX2;
// Eight elements per 512-bit vector; needs AVX-512 Foundation and FMA.
extern const MixedRadixLevel kMixedRadixAVX512;

}  // namespace quandra::amd64
