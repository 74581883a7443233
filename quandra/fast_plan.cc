/*
 * Builds and runs FFT plans for power-of-two lengths whose codelets are chosen once, at
 * construction. NewFastPlanT passes the current CPU features to NewFastPlanWithFeatures, which
 * takes a codelet for each direction from the planner's estimate, fills the twiddle and scratch
 * buffers and tries to resolve a pass kernel for them. Forward and Inverse then go through
 * Impl::Run, which calls that kernel directly or falls back to the codelet. Both directions write
 * to the plan's one scratch buffer, so calls on the same plan must not overlap.
 */
#include <algorithm>
#include <new>

#include "internal/base/format.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/kernels/pass_bindings.h"
#include "quandra/internal/plans/plans.h"
#include "quandra/plan.h"

namespace quandra {

namespace {

// Forward and Inverse return void, so a codelet's false cannot reach the caller and ends in a
// panic. Being cold and not inlined keeps this code out of the transform's path.
[[noreturn, gnu::cold, gnu::noinline]] void codeletRejected() {
  base::Panic("quandra: FastPlan codelet rejected its input (caller contract violated?)");
}

}  // namespace

template <class C>
struct FastPlanT<C>::Impl {
  int64_t n = 0;
  // `twiddle` holds the n plain factors. The two backing buffers are filled only for a direction
  // whose codelet wants its own table layout.
  memory::AlignedBuffer<C> twiddle, scratch, twiddleForwardBacking, twiddleInverseBacking;
  // Views into `twiddle` or the matching backing buffer, so those buffers must not be reassigned
  // once these are set.
  std::span<const C> codeletTwiddleForward, codeletTwiddleInverse;
  CodeletFunc<C> forwardFunc = nullptr, inverseFunc = nullptr;
  std::string algorithm;
  fft::KernelStrategy strategy = fft::KernelAuto;
  // The pass kernel with its tests made here, once, when the codelets are
  // its bindings (radix-4 pass, radix-8 ladder). It stands for the codelet on
  // the spans it was resolved for (src of n, dst of at least n); any other
  // length goes to the codelet itself, which answers it.
  kernels::CheckedPass<C> checkedPass;
  // Result of checkedPass.Resolve; while false, each call goes through RunCodelet.
  bool checked = false;

  template <bool Inverse>
  void Run(std::span<C> dst, std::span<const C> src) {
    const std::span<const C> tw = Inverse ? codeletTwiddleInverse : codeletTwiddleForward;
    // With n = 8, a src of 8 and a dst of 10 take the kernel, while a src of 6 goes to the
    // codelet. The kernel gets bare pointers, so these two lengths must be tested on each call;
    // the twiddle and scratch sizes were given to Resolve at construction.
    if (checked && static_cast<int64_t>(src.size()) == n && static_cast<int64_t>(dst.size()) >= n) {
      if constexpr (Inverse) {
        checkedPass.Inverse(dst.data(), src.data(), tw.data(), scratch.data());
      } else {
        checkedPass.Forward(dst.data(), src.data(), tw.data(), scratch.data());
      }
      return;
    }
    RunCodelet<Inverse>(dst, src);
  }

  // Apart from Run, so that the checked road sets up no frame for this call.
  template <bool Inverse>
  [[gnu::noinline]] void RunCodelet(std::span<C> dst, std::span<const C> src) {
    const std::span<const C> tw = Inverse ? codeletTwiddleInverse : codeletTwiddleForward;
    // Neither pointer can be null here, since the builder refuses an estimate that lacks either
    // codelet.
    if (!(Inverse ? inverseFunc : forwardFunc)(dst, src, tw, scratch.span())) codeletRejected();
  }
};

template <class C>
FastPlanT<C>::FastPlanT(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined after Impl because unique_ptr needs the complete type to delete it.
template <class C>
FastPlanT<C>::~FastPlanT() = default;

template <class C>
void FastPlanT<C>::Forward(std::span<C> dst, std::span<const C> src) {
  impl_->template Run<false>(dst, src);
}
template <class C>
void FastPlanT<C>::Inverse(std::span<C> dst, std::span<const C> src) {
  impl_->template Run<true>(dst, src);
}
template <class C>
std::string FastPlanT<C>::String() const {
  return base::Sprintf("FastPlan[%s](%d, %s)", std::is_same_v<C, Complex64> ? "complex64" : "complex128", impl_->n,
                       impl_->algorithm);
}
template <class C>
int FastPlanT<C>::Len() const {
  return static_cast<int>(impl_->n);
}

namespace plans {
namespace {

// Returns the table a codelet will read: `base` itself when the codelet has no size or prepare
// function or asks for no elements, otherwise a table written into `backing`. The span owns
// nothing, so the buffer behind it must outlive it.
template <class C>
std::span<const C> Prepare(int n, bool inverse, std::span<const C> base, registry::TwiddleSizeFunc size,
                           registry::PrepareTwiddleFunc<C> prepare, memory::AlignedBuffer<C>& backing) {
  const int len = size != nullptr && prepare != nullptr ? size(n) : 0;
  if (len <= 0) return base;
  // Allocated before any span is taken, because the returned view points into this storage.
  backing = fft::AlignedOf<C>(len);
  prepare(n, inverse, backing.span());
  return backing.span();
}

}  // namespace

template <class C>
base::Result<std::unique_ptr<FastPlanT<C>>> NewFastPlanWithFeatures(int n, fft::Features features) {
  // Zero and negative lengths are refused before the power-of-two test; 12 passes the first test
  // and fails the second.
  if (n < 1 || !fft::IsPowerOf2(n)) return ErrInvalidLength();
  const fft::PlanEstimate<C> e = fft::EstimatePlan<C>(n, fft::KernelAuto, features);
  // Both directions are required, so a length with only a forward codelet gives no plan.
  if (e.ForwardCodelet == nullptr || e.InverseCodelet == nullptr) return ErrNotImplemented();
  try {
    auto impl = std::make_unique<typename FastPlanT<C>::Impl>();
    impl->n = n;
    impl->twiddle = fft::AlignedOf<C>(n);
    const std::vector<C> plain = fft::TwiddleFactors<C>(n);
    std::copy(plain.begin(), plain.end(), impl->twiddle.span().begin());
    impl->scratch = fft::AlignedOf<C>(n);
    // The plain factors must already be copied in, since Prepare may hand back this very span.
    impl->codeletTwiddleForward = Prepare<C>(n, false, impl->twiddle.span(), e.ForwardTwiddleSize,
                                             e.ForwardPrepareTwiddle, impl->twiddleForwardBacking);
    impl->codeletTwiddleInverse = Prepare<C>(n, true, impl->twiddle.span(), e.InverseTwiddleSize,
                                             e.InversePrepareTwiddle, impl->twiddleInverseBacking);
    impl->forwardFunc = e.ForwardCodelet;
    impl->inverseFunc = e.InverseCodelet;
    impl->algorithm = e.Algorithm;
    impl->strategy = e.Strategy;
    // Comes last because it needs the final sizes of both twiddle views, which differ when only
    // one direction has its own table.
    impl->checked = impl->checkedPass.Resolve(e.ForwardCodelet, e.InverseCodelet, n, static_cast<size_t>(n),
                                              impl->codeletTwiddleForward.size(),
                                              impl->codeletTwiddleInverse.size(), impl->scratch.span().size());
    // Only the pointer moves; Impl stays at its address and its spans stay valid.
    return std::make_unique<FastPlanT<C>>(std::move(impl));
  } catch (const std::bad_alloc&) {
    return memory::ErrOutOfMemory();
  }
}

}  // namespace plans

template <class C>
base::Result<std::unique_ptr<FastPlanT<C>>> NewFastPlanT(int n) {
  // The features are read at this call, so a plan keeps its codelets even if the features are
  // forced differently later.
  return plans::NewFastPlanWithFeatures<C>(n, fft::CurrentFeatures());
}

// The member bodies live in this source file, so other files can link only against the element
// types instantiated here.
template class FastPlanT<Complex64>;
template class FastPlanT<Complex128>;
template base::Result<std::unique_ptr<FastPlanT<Complex64>>> NewFastPlanT<Complex64>(int);
template base::Result<std::unique_ptr<FastPlanT<Complex128>>> NewFastPlanT<Complex128>(int);
template base::Result<std::unique_ptr<FastPlanT<Complex64>>> plans::NewFastPlanWithFeatures<Complex64>(int,
                                                                                                      fft::Features);
template base::Result<std::unique_ptr<FastPlanT<Complex128>>> plans::NewFastPlanWithFeatures<Complex128>(
    int, fft::Features);

}  // namespace quandra
