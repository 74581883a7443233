// Fourier transforms of any length.
//
//   auto plan = quandra::NewPlan(1000);          // once, off the audio thread
//   if (!plan.ok()) return plan.error();
//   (*plan)->Forward(spectrum, signal);           // X[k] = Σ x[j]·e^(−2πi·jk/n)
//   (*plan)->Inverse(signal, spectrum);           // x[j] = (1/n)·Σ X[k]·e^(+2πi·jk/n)
//
// A plan decides once, at construction, how every transform of its length
// runs, and precomputes everything that needs: a registered codelet when one
// serves the length on this CPU, otherwise the execution engine's kernels for
// powers of two and {2,3,5,7,11}-smooth lengths, Rader's convolution for
// suitable primes and Bluestein's chirp-z convolution for every other length.
//
// Plan
//   Forward and Inverse take spans of exactly n elements; dst may be src (in
//   place) but must not partly overlap it. They check their arguments and
//   answer ErrNilSlice or ErrLengthMismatch without writing anything. Any
//   number of threads may transform with one plan at once: each call borrows
//   a scratch set from the plan's cache. A plan used by one thread at a time
//   never allocates or fails in Forward/Inverse after construction (its one
//   resident scratch set is taken and given back with two atomic operations;
//   construction runs one transform each way so that every table the engine
//   builds on first use exists), so it may run on the audio thread; a
//   mixed-radix plan resolves its schedule, stage tables and leaf codelet at
//   construction and takes no lock in a call. Concurrent callers beyond
//   the first take further sets from a free list, allocated once on first
//   contention and kept for the life of the plan (should that allocation
//   fail, the call answers the allocation error and writes nothing).
//
// FastPlan
//   The lean form for powers of two that have a registered codelet pair: each
//   call is one codelet call on the plan's own scratch buffer. It serves one
//   caller at a time. The call tests nothing itself: spans of other lengths
//   are the codelet's to answer, as for any caller (a dst longer than n gets
//   the n results in its first elements). A length the codelet refuses
//   raises a fault (base::Fault) before anything is written.
//
// Faults: a kernel that refuses a length its plan guaranteed is an internal
// error and raises base::Fault ("quandra: ..."); it never returns quietly.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "internal/base/error.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra {

template <class C>
class PlanT;
namespace plans {
struct PlanShape;
template <class C>
PlanShape ShapeOf(const PlanT<C>& plan);
}  // namespace plans

// The library's error values, compared with base::Error::Is.
const base::Error& ErrInvalidLength();   // "Quandra: invalid FFT length"
const base::Error& ErrNilSlice();        // "Quandra: nil slice"
const base::Error& ErrLengthMismatch();  // "Quandra: slice length mismatch"
const base::Error& ErrNotImplemented();  // "Quandra: not implemented"

template <class C>
class PlanT {
 public:
  struct Impl;
  explicit PlanT(std::unique_ptr<Impl> impl);
  ~PlanT();
  PlanT(const PlanT&) = delete;
  PlanT& operator=(const PlanT&) = delete;

  // dst = DFT(src).
  base::Error Forward(std::span<C> dst, std::span<const C> src);
  // dst = IDFT(src), scaled by 1/n.
  base::Error Inverse(std::span<C> dst, std::span<const C> src);

  // "Plan[complex64](1024, DIT)": element type, length and strategy
  // (DIT, Stockham, MixedRadix, Bluestein — Rader plans too —, ...).
  std::string String() const;
  int Len() const;
  // The chosen algorithm: a codelet signature such as "dit1024_radix8ladder_avx2",
  // or "dit_fallback", "stockham", "mixedradix", "bluestein", "rader".
  const std::string& Algorithm() const;
  // Zeroes the plan's own scratch buffers; plans from NewPlan own none.
  void Reset();

 private:
  template <class D>
  friend plans::PlanShape plans::ShapeOf(const PlanT<D>& plan);
  std::unique_ptr<Impl> impl_;
};

using Plan = PlanT<Complex64>;
using Plan128 = PlanT<Complex128>;

// A plan for any n >= 1; ErrInvalidLength otherwise (also for lengths whose
// working buffers could not be sized), an allocation error when memory runs out.
template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanT(int n);
inline base::Result<std::unique_ptr<Plan>> NewPlan(int n) { return NewPlanT<Complex64>(n); }

template <class C>
class FastPlanT {
 public:
  struct Impl;
  explicit FastPlanT(std::unique_ptr<Impl> impl);
  ~FastPlanT();
  FastPlanT(const FastPlanT&) = delete;
  FastPlanT& operator=(const FastPlanT&) = delete;

  // dst = DFT(src); dst and src hold n elements (a length the codelet
  // refuses is a fault).
  void Forward(std::span<C> dst, std::span<const C> src);
  // dst = IDFT(src), scaled by 1/n.
  void Inverse(std::span<C> dst, std::span<const C> src);

  // "FastPlan[complex64](128, dit128_radix4fused_avx2)".
  std::string String() const;
  int Len() const;

 private:
  std::unique_ptr<Impl> impl_;
};

using FastPlan = FastPlanT<Complex64>;
using FastPlan128 = FastPlanT<Complex128>;

// ErrInvalidLength unless n is a power of two; ErrNotImplemented when no
// codelet pair serves n on this CPU (1, 2 and above 65536, for example).
template <class C>
base::Result<std::unique_ptr<FastPlanT<C>>> NewFastPlanT(int n);
inline base::Result<std::unique_ptr<FastPlan>> NewFastPlan(int n) { return NewFastPlanT<Complex64>(n); }

}  // namespace quandra
