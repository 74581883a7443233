/*
 * Builds FFT plans and runs their transforms. Build turns an estimate from the planner into one of
 * four executors, sizes and precomputes everything that executor needs, and warms it up before the
 * plan is handed out. A call to Forward or Inverse goes through Impl::Run, which checks the spans,
 * borrows a scratch set from the plan's cache, tries a bound codelet first and otherwise calls the
 * executor. After construction the scratch cache is the state that concurrent calls contend for,
 * and each call holds its set until it ends. Buffer lengths must be settled before the cache is
 * created, because every set it makes has those lengths.
 */
#include "quandra/plan.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "internal/base/format.h"
#include "quandra/internal/fft/bluestein.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/elementwise.h"
#include "quandra/internal/fft/measured_planning.h"
#include "quandra/internal/fft/mixed_radix.h"
#include "quandra/internal/fft/selection.h"
#include "quandra/internal/kernels/bluestein_radix2.h"
#include "quandra/internal/kernels/pass_bindings.h"
#include "quandra/internal/plans/plans.h"
#include "quandra/internal/plans/wisdom_adapter.h"
#include "quandra/internal/transform/recursive.h"
#include "quandra/internal/transform/stockham_packed.h"

namespace quandra {

// A function-local static is built on the first call, under the language's own lock, so these
// accessors also work from other static initialisers and keep returning the same object.
const base::Error& ErrInvalidLength() {
  static const base::Error e = base::Error::New("Quandra: invalid FFT length");
  return e;
}
const base::Error& ErrNilSlice() {
  static const base::Error e = base::Error::New("Quandra: nil slice");
  return e;
}
const base::Error& ErrLengthMismatch() {
  static const base::Error e = base::Error::New("Quandra: slice length mismatch");
  return e;
}
const base::Error& ErrNotImplemented() {
  static const base::Error e = base::Error::New("Quandra: not implemented");
  return e;
}

namespace {

using memory::AlignedBuffer;
using fft::Features;
using fft::KernelStrategy;

// Keeps the padding arithmetic inside int64_t: for n = 2^61, 2n - 1 is just under 2^62, so the
// doubling loop in CheapestPaddedLength stops at 2^62 without overflowing.
constexpr int64_t kMaxExactLength = int64_t{1} << 61;

template <class C>
const char* ElementName() {
  return std::is_same_v<C, Complex64> ? "complex64" : "complex128";
}

const char* StrategyName(KernelStrategy s) {
  switch (s) {
    case fft::KernelDIT: return "DIT";
    case fft::KernelStockham: return "Stockham";
    case fft::KernelSixStep: return "SixStep";
    case fft::KernelBluestein: return "Bluestein";
    case fft::KernelRecursive: return "Recursive";
    case fft::KernelSplitRadix: return "SplitRadix";
    case fft::KernelFourStep: return "FourStep";
    case fft::KernelMixedRadix: return "MixedRadix";
    default: return "auto";
  }
}

template <class C>
AlignedBuffer<C> CopyAligned(std::span<const C> values) {
  AlignedBuffer<C> b = fft::AlignedOf<C>(static_cast<int64_t>(values.size()));
  std::copy(values.begin(), values.end(), b.span().begin());
  return b;
}

// A codelet's twiddle table: prepared when its entry prepares one, else the plain table.
template <class C>
struct CodeletTwiddle {
  // May view either backing or a table owned elsewhere. In the second case the owner of that table
  // must outlive this struct; in the first, a move of backing has to keep its storage in place.
  std::span<const C> table;
  AlignedBuffer<C> backing;
};

// Both size and prepare must be present and the size positive for a table to be built here;
// otherwise the result simply views base and backing stays empty. The caller therefore keeps base
// alive in either case.
template <class C>
CodeletTwiddle<C> PrepareCodeletTwiddle(int64_t n, bool inverse, std::span<const C> base,
                                        registry::TwiddleSizeFunc size, registry::PrepareTwiddleFunc<C> prepare) {
  CodeletTwiddle<C> t;
  const int64_t len = size != nullptr && prepare != nullptr ? size(static_cast<int>(n)) : 0;
  if (len <= 0) {
    t.table = base;
    return t;
  }
  t.backing = fft::AlignedOf<C>(len);
  prepare(static_cast<int>(n), inverse, t.backing.span());
  t.table = t.backing.span();
  return t;
}

// ---- Scratch sets and the plan's cache of them. ----

template <class C>
struct ScratchSet {
  AlignedBuffer<C> scratch;
  AlignedBuffer<C> strided;
  AlignedBuffer<C> sub;
};

// Hands out scratch sets so that concurrent transforms never share buffers. owned_ keeps each set
// alive until the cache dies, while resident_ and free_ hold plain pointers to idle sets only; a
// set in use is in neither. For example, call A takes the resident set, call B finds the slot
// empty and makes a second one; whichever finishes first refills the slot and the other goes to
// free_.
template <class C>
class ResidentCache {
 public:
  ResidentCache(int64_t n, int64_t scratchLen, int64_t subLen) : n_(n), scratchLen_(scratchLen), subLen_(subLen) {}
  ~ResidentCache() = default;

  std::unique_ptr<ScratchSet<C>> Make() const {
    auto set = std::make_unique<ScratchSet<C>>();
    set->scratch = fft::AlignedOf<C>(scratchLen_);
    set->strided = fft::AlignedOf<C>(n_);
    set->sub = fft::AlignedOf<C>(subLen_);
    return set;
  }

  // The resident set with one swap; otherwise one from the free list, made
  // when the list is empty (only under contention).
  ScratchSet<C>* Get() {
    // Acquire pairs with the release in Put, so the previous holder's writes to the buffers are
    // finished, as seen by this thread, before it starts reusing them.
    if (ScratchSet<C>* set = resident_.exchange(nullptr, std::memory_order_acquire)) return set;
    std::lock_guard lock(mu_);
    if (!free_.empty()) {
      ScratchSet<C>* set = free_.back();
      free_.pop_back();
      return set;
    }
    owned_.push_back(Make());
    free_.reserve(owned_.size());  // so Put never allocates
    return owned_.back().get();
  }

  // Runs from ScratchLease's destructor, where a throw would end the program. The push_back below
  // cannot reallocate, because Get and Adopt keep free_'s capacity at no less than the number of
  // owned sets and a set is returned once per borrow.
  void Put(ScratchSet<C>* set) {
    ScratchSet<C>* expected = nullptr;
    // Succeeds only while the slot is empty. If another set is already resident, it must not be
    // overwritten, or that set would be lost to later calls, so this one goes to the free list.
    if (resident_.compare_exchange_strong(expected, set, std::memory_order_release, std::memory_order_relaxed)) {
      return;
    }
    std::lock_guard lock(mu_);
    free_.push_back(set);
  }

  // Takes ownership of a set made outside the lists. Build calls this once, while the resident
  // slot is still empty, so Put stores the set with its exchange and returns before reaching its
  // own lock on mu_.
  void Adopt(std::unique_ptr<ScratchSet<C>> set) {
    std::lock_guard lock(mu_);
    owned_.push_back(std::move(set));
    free_.reserve(owned_.size());
    Put(owned_.back().get());
  }

  // A snapshot that can be out of date as soon as it returns if transforms are running. A freshly
  // built plan that nobody is using reports 1, the adopted set.
  size_t Idle() {
    std::lock_guard lock(mu_);
    return free_.size() + (resident_.load() != nullptr ? 1 : 0);
  }

  int64_t scratchLen() const { return scratchLen_; }
  int64_t subLen() const { return subLen_; }

 private:
  int64_t n_, scratchLen_, subLen_;
  std::atomic<ScratchSet<C>*> resident_{nullptr};
  std::mutex mu_;
  std::vector<ScratchSet<C>*> free_;
  std::vector<std::unique_ptr<ScratchSet<C>>> owned_;
};

// Returns the borrowed set on every way out of a transform, including a fault raised inside an
// executor. Copying is deleted because two leases on one set would put it back twice and let two
// calls share buffers.
template <class C>
class ScratchLease {
 public:
  ScratchLease(ResidentCache<C>& cache, ScratchSet<C>* set) : cache_(cache), set_(set) {}
  ~ScratchLease() { cache_.Put(set_); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ScratchSet<C>& set() { return *set_; }

 private:
  ResidentCache<C>& cache_;
  ScratchSet<C>* set_;
};

// ---- Executors. ----

template <class C>
class Executor {
 public:
  virtual ~Executor() = default;
  // Implementations do not check lengths: Impl::Run has already matched dst and src to n, and
  // scratch and sub have the lengths Build chose for this executor. dst may be the same span as
  // src, so input must be read before it is overwritten.
  virtual void Forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> sub) = 0;
  virtual void Inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> sub) = 0;
};

// Runs lengths served by codelets or by the engine's kernels. Its spans view tables held by the
// plan's Impl or by its own twiddle structs, so it must not outlive the plan.
template <class C>
class KernelExecutor final : public Executor<C> {
 public:
  CodeletFunc<C> forwardCodelet = nullptr, inverseCodelet = nullptr;
  CodeletTwiddle<C> twiddleForward, twiddleInverse;
  std::span<const C> twiddle;
  fft::Kernels<C> kernels;
  // Stage-packed twiddles of the Stockham transform, tried before the kernel.
  std::optional<transform::PackedTwiddles<C>> packed;
  // The mixed-radix engine's transform resolved at construction, tried
  // before the kernel (which would resolve it again on every call); its
  // leaf codelet works in the scratch set's sub buffer.
  std::unique_ptr<fft::MixedRadixPlan<C>> mixed;

  void Forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> sub) override {
    Run(forwardCodelet, twiddleForward.table, kernels.Forward, false, dst, src, scratch, sub);
  }
  void Inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> sub) override {
    Run(inverseCodelet, twiddleInverse.table, kernels.Inverse, true, dst, src, scratch, sub);
  }

 private:
  // Tries the bound routes in order and stops at the first that reports success. A route that
  // refuses must leave the data alone, since the next one reads src again and src may be dst.
  void Run(CodeletFunc<C> codelet, std::span<const C> codeletTwiddle, const fft::Kernel<C>& kernel, bool inverse,
           std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> sub) {
    if (codelet != nullptr && codelet(dst, src, codeletTwiddle, scratch)) return;
    if (mixed && fft::MixedRadixTransformPlanned<C>(*mixed, dst, src, twiddle, scratch, sub, inverse)) return;
    if (packed && (inverse ? transform::InverseStockhamPacked<C>(dst, src, twiddle, scratch, &*packed)
                           : transform::ForwardStockhamPacked<C>(dst, src, twiddle, scratch, &*packed))) {
      return;
    }
    const char* direction = inverse ? "inverse" : "forward";
    // Last route: with nothing left to try, a refusal becomes a fault so that the caller cannot
    // mistake an unwritten dst for a result.
    if (!kernel(dst, src, twiddle, scratch)) {
      base::Panic(base::Sprintf("quandra: internal error: bound %s kernel rejected size %d", direction,
                                src.size()));
    }
  }
};

// Computes a length-n DFT as a cyclic convolution of length m, where m is at least 2n - 1 so that
// wrapped terms do not reach the n results. The inverse uses the conjugate chirp with its own
// filter, then scales by 1/n.
template <class C>
class BluesteinExecutor final : public Executor<C> {
 public:
  int64_t n = 0, m = 0;
  std::vector<C> chirp, chirpInv, filter, filterInv, twiddle;
  std::vector<int64_t> bitrev;
  // Null when the convolution length has no usable codelet pair; the convolution is then called
  // without one. When set, its twiddle spans view either twiddle or the two prepared tables below,
  // so those must not be resized or replaced.
  std::unique_ptr<fft::BluesteinSubFFT<C>> sub;
  CodeletTwiddle<C> subTwiddleForward, subTwiddleInverse;

  void Forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> subScratch) override {
    Run(chirp, filter, dst, src, scratch, subScratch);
  }
  void Inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> subScratch) override {
    Run(chirpInv, filterInv, dst, src, scratch, subScratch);
    fft::ScaleInPlace<C>(dst.first(static_cast<size_t>(n)), 1.0 / static_cast<double>(n));
  }

 private:
  void Run(const std::vector<C>& c, const std::vector<C>& f, std::span<C> dst, std::span<const C> src,
           std::span<C> scratch, std::span<C> subScratch) {
    const auto nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    const std::span<C> work = scratch.first(mm);
    // The input is multiplied into work before dst is touched, which is what makes an in-place
    // call work.
    fft::ComplexMulArray<C>(work.first(nn), src, c);
    // Scratch sets are reused, so the tail still holds values from an earlier call. It has to be
    // zeroed each time or they would enter the convolution.
    std::fill(work.begin() + static_cast<ptrdiff_t>(nn), work.end(), C{0, 0});
    fft::BluesteinConvolution<C>(work, work, f, twiddle, subScratch.first(mm), bitrev, sub.get());
    fft::ComplexMulArray<C>(dst.first(nn), work.first(nn), c);
  }
};

// Turns a DFT of prime length n into a cyclic convolution of length n - 1 over the nonzero
// indices, which needs no padding. For n = 17 the convolution has length 16. Index 0 is handled
// apart, since the permutations cover only the other indices.
template <class C>
class RaderExecutor final : public Executor<C> {
 public:
  int64_t n = 0;
  fft::RaderTables<C> tables;

  void Forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> subScratch) override {
    Run(tables.filter, dst, src, scratch, subScratch);
  }
  void Inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C> subScratch) override {
    Run(tables.filterInv, dst, src, scratch, subScratch);
    fft::ScaleInPlace<C>(dst.first(static_cast<size_t>(n)), 1.0 / static_cast<double>(n));
  }

 private:
  void Run(const std::vector<C>& filter, std::span<C> dst, std::span<const C> src, std::span<C> scratch,
           std::span<C> subScratch) {
    const auto l = static_cast<size_t>(n - 1);
    // Saved by value because dst may be src, and x0 is still needed after dst[0] has been
    // overwritten with the sum.
    const C x0 = src[0];
    C sum = x0;
    // One pass both gathers the permuted input and sums all n samples; that sum is the
    // zero-frequency output. After it, src is not read again, so writing dst is allowed.
    for (size_t q = 0; q < l; ++q) {
      const C v = src[static_cast<size_t>(tables.permIn[q])];
      scratch[q] = v;
      sum = C{sum.re + v.re, sum.im + v.im};
    }
    const std::span<C> conv = scratch.first(l);
    fft::BluesteinConvolution<C>(conv, conv, filter, tables.twiddle, subScratch.first(l), tables.bitrev, nullptr);
    dst[0] = sum;
    for (size_t i = 0; i < l; ++i) {
      // The convolution covers only samples 1 to n - 1, so sample 0, whose twiddle factor is 1 at
      // every frequency, is added to each output here.
      dst[static_cast<size_t>(tables.permOut[i])] = C{conv[i].re + x0.re, conv[i].im + x0.im};
    }
  }
};

template <class C>
class RecursiveExecutor final : public Executor<C> {
 public:
  std::unique_ptr<transform::DecomposeStrategy> strategy;
  std::span<const C> twiddle;  // the decomposition's own layout
  Features features;

  // The fourth span is unnamed because the recursion works from scratch alone, which Build sizes
  // from the decomposition; sub has length 0 for these plans.
  void Forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C>) override {
    transform::RecursiveForward<C>(dst, src, *strategy, twiddle, scratch, Registry(), features);
  }
  void Inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch, std::span<C>) override {
    transform::RecursiveInverse<C>(dst, src, *strategy, twiddle, scratch, Registry(), features);
  }

 private:
  static const registry::CodeletRegistry<C>& Registry() {
    // Looked up on each call rather than stored, and a null result is a fault because the
    // recursion takes the registry by reference.
    const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
    if (reg == nullptr) base::Panic("quandra: internal error: recursive transform before the library's start-up");
    return *reg;
  }
};

}  // namespace

// ---- The plan. ----

template <class C>
struct PlanT<C>::Impl {
  int64_t n = 0;
  std::unique_ptr<Executor<C>> exec;
  CodeletFunc<C> forwardCodelet = nullptr, inverseCodelet = nullptr;
  // Views into tables owned by the executor or by twiddle below. They stay valid when exec is
  // moved into place, since moving a unique_ptr does not move the object it points to.
  std::span<const C> codeletTwiddleForward, codeletTwiddleInverse;
  // A pass-kernel codelet pair with its tests made at construction, for
  // spans of n and the plan's scratch sets (all of one length).
  kernels::CheckedPass<C> codeletPass;
  bool codeletChecked = false;
  std::string algorithm, forwardAlgorithm, inverseAlgorithm;
  fft::KernelStrategy kernelStrategy = fft::KernelAuto;
  AlignedBuffer<C> twiddle;
  std::vector<int64_t> bitrev;
  std::unique_ptr<ResidentCache<C>> scratchPool;
  plans::PlanShape shape;

  base::Error Run(bool inverse, std::span<C> dst, std::span<const C> src) {
    // Both checks come before a set is borrowed, so a bad call touches neither dst nor the cache.
    // The null test comes first: a default-constructed span gets ErrNilSlice, while 999 elements
    // on a plan of 1000 get ErrLengthMismatch.
    if (dst.data() == nullptr || src.data() == nullptr) return ErrNilSlice();
    if (static_cast<int64_t>(dst.size()) != n || static_cast<int64_t>(src.size()) != n) return ErrLengthMismatch();
    ScratchSet<C>* borrowed;
    try {
      borrowed = scratchPool->Get();  // allocates only when another call holds every set
    } catch (const std::bad_alloc&) {
      return memory::ErrOutOfMemory();
    }
    // Created only after Get has succeeded, so its destructor has a real set to return.
    ScratchLease<C> lease(*scratchPool, borrowed);
    ScratchSet<C>& set = lease.set();
    // Raw pointers are enough on this path: the lengths were settled by Resolve in Build, and the
    // checks above have just confirmed that both spans hold n elements.
    if (codeletChecked) {
      if (inverse) {
        codeletPass.Inverse(dst.data(), src.data(), codeletTwiddleInverse.data(), set.scratch.data());
      } else {
        codeletPass.Forward(dst.data(), src.data(), codeletTwiddleForward.data(), set.scratch.data());
      }
      return {};
    }
    const CodeletFunc<C> codelet = inverse ? inverseCodelet : forwardCodelet;
    if (codelet != nullptr &&
        codelet(dst, src, inverse ? codeletTwiddleInverse : codeletTwiddleForward, set.scratch.span())) {
      return {};
    }
    if (inverse) {
      // Reached when there is no codelet or it refused. The kernel executor holds the same codelet
      // and offers it the call once more, because Build's warm-up enters through the executor
      // directly.
      exec->Inverse(dst, src, set.scratch.span(), set.sub.span());
    } else {
      exec->Forward(dst, src, set.scratch.span(), set.sub.span());
    }
    return {};
  }
};

template <class C>
PlanT<C>::PlanT(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
template <class C>
PlanT<C>::~PlanT() = default;

template <class C>
base::Error PlanT<C>::Forward(std::span<C> dst, std::span<const C> src) {
  return impl_->Run(false, dst, src);
}
template <class C>
base::Error PlanT<C>::Inverse(std::span<C> dst, std::span<const C> src) {
  return impl_->Run(true, dst, src);
}
template <class C>
std::string PlanT<C>::String() const {
  return base::Sprintf("Plan[%s](%d, %s)", ElementName<C>(), impl_->n, StrategyName(impl_->kernelStrategy));
}
template <class C>
int PlanT<C>::Len() const {
  return static_cast<int>(impl_->n);
}
template <class C>
const std::string& PlanT<C>::Algorithm() const {
  return impl_->algorithm;
}
template <class C>
void PlanT<C>::Reset() {}

namespace plans {

// Finds a convolution length of at least minM, starting from the next power of two p and trying
// shorter shapes below it. With minM = 1199, p is 2048 and 3·512 = 1536 is enough. With minM =
// 1999, 1536 is too short and p is below 8192, so 2048 is returned.
int64_t CheapestPaddedLength(int64_t minM) {
  int64_t p = 1;
  while (p < minM) p <<= 1;
  struct PadShape {
    // minPow2 is compared with the power of two p, not with the shorter candidate length.
    int64_t odd, minPow2;
  };
  // Ordered from the shortest candidate up, as the first that fits is returned. For minM = 6999, p
  // is 8192: 6144 is too short, then 7680 fits.
  constexpr PadShape kShapes[] = {{3, 512}, {15, 8192}};
  for (const PadShape& s : kShapes) {
    if (p < s.minPow2) continue;
    // odd·2^k in [p/2, p): 3p/4 or 15p/16.
    int64_t top = 1;
    while (top * 2 <= s.odd) top *= 2;  // largest power of two <= odd
    // For odd = 3, top is 2 and this gives 3·(p/4); for odd = 15, top is 8 and it gives 15·(p/16).
    // The divisions are exact because p is a power of two no smaller than minPow2.
    const int64_t candidate = s.odd * (p / (top * 2));
    if (candidate >= minM) return candidate;
  }
  return p;
}

namespace {

// Binds a codelet pair for the convolution's inner transforms, or returns null when either
// direction is lacking or the trial run fails. fwdTw and invTw belong to the caller because the
// result views their tables, and they must live as long as it does.
template <class C>
std::unique_ptr<fft::BluesteinSubFFT<C>> NewBluesteinSubFFT(int64_t m, std::span<const C> twiddle, Features f,
                                                            std::span<C> probe, std::span<C> scratch,
                                                            CodeletTwiddle<C>& fwdTw, CodeletTwiddle<C>& invTw) {
  const fft::PlanEstimate<C> e = fft::EstimatePlan<C>(m, fft::KernelAuto, f);
  if (e.ForwardCodelet == nullptr || e.InverseCodelet == nullptr) return nullptr;
  fwdTw = PrepareCodeletTwiddle<C>(m, false, twiddle, e.ForwardTwiddleSize, e.ForwardPrepareTwiddle);
  invTw = PrepareCodeletTwiddle<C>(m, true, twiddle, e.InverseTwiddleSize, e.InversePrepareTwiddle);
  auto sub = std::make_unique<fft::BluesteinSubFFT<C>>();
  sub->Forward = e.ForwardCodelet;
  sub->Inverse = e.InverseCodelet;
  sub->TwiddleForward = fwdTw.table;
  sub->TwiddleInverse = invTw.table;
  if (!fft::VerifyBluesteinSub<C>(sub.get(), m, probe, scratch)) return nullptr;
  return sub;
}

// The estimate by the options: timed candidates in the measure, patient and
// exhaustive modes, the planner's rules (and the store's wisdom) otherwise.
template <class C>
fft::PlanEstimate<C> SelectPlanEstimate(int64_t n, Features features, const PlanOptions& opts,
                                        wisdomAdapter* recorder) {
  const fft::KernelStrategy strategy = InternalStrategy(opts.Strategy);
  if (opts.Planner >= PlannerMeasure && opts.Planner <= PlannerExhaustive) {
    return fft::MeasureAndSelect<C>(n, features, opts.Planner, recorder, strategy);
  }
  return planner::EstimatePlan<C>(n, recorder, strategy, features);
}

// Works in a fixed order: choose the strategy, settle the buffer lengths, create the cache and a
// first scratch set, build the executor, warm it up, then give the set to the cache. Returns null
// for a length or strategy that cannot be served, which the caller reports as ErrInvalidLength.
template <class C>
std::unique_ptr<PlanT<C>> Build(int64_t n, Features features, const PlanOptions& opts) {
  using Impl = typename PlanT<C>::Impl;
  auto impl = std::make_unique<Impl>();
  impl->n = n;
  std::optional<wisdomAdapter> adapter;
  if (opts.Wisdom != nullptr) adapter.emplace(opts.Wisdom);
  const fft::KernelStrategy requested = InternalStrategy(opts.Strategy);
  fft::PlanEstimate<C> estimate = SelectPlanEstimate<C>(n, features, opts, adapter ? &*adapter : nullptr);
  std::unique_ptr<transform::DecomposeStrategy> decomposition;
  if (estimate.Strategy == fft::KernelRecursive) {
    if (fft::IsPowerOf2(n)) {
      decomposition = transform::PlanDecomposition(n, transform::recursiveCodeletSizes, transform::recursiveCacheBytes);
    }
    if (!decomposition) {
      // An explicit request for the recursive strategy is refused rather than quietly replaced by
      // another.
      if (requested == fft::KernelRecursive) return nullptr;
      // A remembered "recursive" for a length it cannot serve is stale
      // wisdom, not a reason to refuse a valid length: plan without it.
      estimate = planner::EstimatePlan<C>(n, nullptr, requested, features);
    }
  }
  const bool useRecursive = decomposition != nullptr;
  const bool useBluestein = estimate.Strategy == fft::KernelBluestein;
  // Rader takes over only when the caller did not ask for Bluestein by name. The plan's strategy
  // stays Bluestein either way, so String shows that while Algorithm answers "rader".
  const bool useRader = useBluestein && requested != fft::KernelBluestein && fft::RaderEligible(n);
  int64_t convLen = 0;
  // Bluestein pads to about 2n; beyond this no size computation is exact.
  if (useBluestein && !useRader && n > kMaxExactLength) return nullptr;
  if (useRader) {
    convLen = n - 1;
  } else if (useBluestein) {
    // Linear convolution of the chirped input needs 2n - 1 points, so n = 600 asks for at least
    // 1199 and gets 1536.
    convLen = CheapestPaddedLength(2 * n - 1);
  }
  if (fft::IsPowerOf2(n)) (void)fft::CachedBitReversalIndices(n);

  // These lengths apply to every set the cache will ever make, so each branch has to cover its
  // executor's largest need here. A kernel plan keeps n and an empty sub buffer unless the
  // mixed-radix leaf asks for more.
  int64_t scratchLen = n, subLen = 0;
  if (useBluestein) {
    scratchLen = std::max(n, convLen);
    subLen = convLen;
  } else if (useRecursive) {
    scratchLen = transform::ScratchSizeRecursive(decomposition.get());
  } else if (estimate.Algorithm.find("sixstep64x128") != std::string::npos) {
    scratchLen = 2 * n;
  }
  // Lengths the kernel executor hands to the mixed-radix engine: resolved
  // now, on the plan's own table.
  AlignedBuffer<C> plainTwiddle;
  std::unique_ptr<fft::MixedRadixPlan<C>> mixed;
  if (!useRader && !useBluestein && !useRecursive) {
    plainTwiddle = CopyAligned<C>(fft::TwiddleFactors<C>(n));
    if (!fft::IsPowerOf2(n) && fft::IsMixedRadixSmooth(n)) {
      // The schedule is resolved against this buffer's storage, and the buffer is later moved into
      // the plan, so the move must leave the elements at the same address.
      mixed = fft::NewMixedRadixPlan<C>(n, plainTwiddle.span());
      if (mixed) subLen = std::max(subLen, mixed->leafScratchLen);
    }
  }
  impl->scratchPool = std::make_unique<ResidentCache<C>>(n, scratchLen, subLen);
  // Made directly rather than through Get, so it is free to serve as workspace for building tables
  // and for the warm-up before it joins the cache.
  std::unique_ptr<ScratchSet<C>> first = impl->scratchPool->Make();

  impl->kernelStrategy = estimate.Strategy;
  impl->algorithm = estimate.Algorithm;
  impl->forwardAlgorithm = estimate.ForwardAlgorithm;
  impl->inverseAlgorithm = estimate.InverseAlgorithm;
  impl->shape.convolutionLength = convLen;
  impl->shape.rader = useRader;

  if (useRader) {
    auto exec = std::make_unique<RaderExecutor<C>>();
    exec->n = n;
    exec->tables = fft::ComputeRaderTables<C>(n, first->sub.span());
    impl->exec = std::move(exec);
    impl->algorithm = impl->forwardAlgorithm = impl->inverseAlgorithm = "rader";
  } else if (useBluestein) {
    auto exec = std::make_unique<BluesteinExecutor<C>>();
    exec->n = n;
    exec->m = convLen;
    exec->chirp = kernels::ComputeChirpSequence<C>(n);
    exec->chirpInv.resize(exec->chirp.size());
    // The inverse transform differs only in the sign of the exponent, so conjugating the forward
    // chirp gives its chirp without computing it again.
    for (size_t k = 0; k < exec->chirp.size(); ++k) exec->chirpInv[k] = C{exec->chirp[k].re, -exec->chirp[k].im};
    exec->twiddle = fft::TwiddleFactors<C>(convLen);
    if (fft::IsPowerOf2(convLen)) {
      exec->bitrev = fft::BitReversal(convLen);
      // Must come before the filters, which are computed through the same sub-transform that the
      // later convolutions use. It runs only for power-of-two lengths; for 1536, say, bitrev stays
      // empty and sub stays null.
      exec->sub = NewBluesteinSubFFT<C>(convLen, exec->twiddle, features, first->scratch.span(), first->sub.span(),
                                        exec->subTwiddleForward, exec->subTwiddleInverse);
    }
    exec->filter = fft::ComputeBluesteinFilter<C>(n, convLen, exec->chirp, exec->twiddle, first->sub.span(),
                                                  exec->sub.get());
    exec->filterInv = fft::ComputeBluesteinFilter<C>(n, convLen, exec->chirpInv, exec->twiddle, first->sub.span(),
                                                     exec->sub.get());
    impl->shape.boundSubTransform = exec->sub != nullptr;
    impl->exec = std::move(exec);
  } else if (useRecursive) {
    impl->twiddle = CopyAligned<C>(transform::TwiddleFactorsRecursive<C>(*decomposition));
    auto exec = std::make_unique<RecursiveExecutor<C>>();
    exec->strategy = std::move(decomposition);
    exec->twiddle = impl->twiddle.span();
    exec->features = features;
    impl->exec = std::move(exec);
  } else {
    impl->twiddle = std::move(plainTwiddle);
    auto exec = std::make_unique<KernelExecutor<C>>();
    exec->twiddle = impl->twiddle.span();
    exec->mixed = std::move(mixed);
    // Leaves the choice at auto when auto would resolve to the same strategy anyway. The strategy
    // is named explicitly if the caller asked for one or if the estimate, perhaps from timing or
    // wisdom, differs from the default for n.
    const fft::KernelStrategy selection =
        requested != fft::KernelAuto || estimate.Strategy != fft::ResolveKernelStrategyWithDefault(n, fft::KernelAuto)
            ? estimate.Strategy
            : fft::KernelAuto;
    exec->kernels = fft::SelectKernelsWithStrategy<C>(features, selection);
    exec->forwardCodelet = estimate.ForwardCodelet;
    exec->inverseCodelet = estimate.InverseCodelet;
    exec->twiddleForward = PrepareCodeletTwiddle<C>(n, false, exec->twiddle, estimate.ForwardTwiddleSize,
                                                    estimate.ForwardPrepareTwiddle);
    exec->twiddleInverse = PrepareCodeletTwiddle<C>(n, true, exec->twiddle, estimate.InverseTwiddleSize,
                                                    estimate.InversePrepareTwiddle);
    impl->forwardCodelet = exec->forwardCodelet;
    impl->inverseCodelet = exec->inverseCodelet;
    impl->codeletTwiddleForward = exec->twiddleForward.table;
    impl->codeletTwiddleInverse = exec->twiddleInverse.table;
    // Settles the codelet pair's length tests once, for spans of n, these two twiddle tables and
    // scratchLen. When it answers false, Run uses the ordinary codelet call, which can refuse.
    impl->codeletChecked = impl->codeletPass.Resolve(
        impl->forwardCodelet, impl->inverseCodelet, n, static_cast<size_t>(n), impl->codeletTwiddleForward.size(),
        impl->codeletTwiddleInverse.size(), static_cast<size_t>(scratchLen));
    // Packed twiddles are built only when no forward codelet is bound, since a codelet would be
    // tried first and normally leave them idle.
    if (estimate.Strategy == fft::KernelStockham && estimate.ForwardCodelet == nullptr &&
        transform::PackedStockhamEnabled(n, std::is_same_v<C, Complex128>, features)) {
      exec->packed = transform::ComputePackedTwiddles<C>(n, 4, exec->twiddle);
    }
    impl->shape.packedStockham = exec->packed.has_value();
    impl->exec = std::move(exec);
  }
  // One transform each way, in place on the set's spare buffer, builds every
  // table the engine makes on first use (stage twiddles, leaf twiddles), so a
  // transform call never allocates on an audio thread.
  {
    const std::span<C> warm = first->strided.span();
    impl->exec->Forward(warm, warm, first->scratch.span(), first->sub.span());
    impl->exec->Inverse(warm, warm, first->scratch.span(), first->sub.span());
  }
  // Comes after the warm-up, because the cache may hand the set to a transform once it owns it.
  // This also fills the resident slot, so the first call finds a set without allocating.
  impl->scratchPool->Adopt(std::move(first));
  if (fft::IsPowerOf2(n) && !useRecursive) impl->bitrev = fft::BitReversal(n);
  impl->shape.recursive = useRecursive;
  return std::make_unique<PlanT<C>>(std::move(impl));
}

}  // namespace

template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanWithFeatures(int n, Features features) {
  return NewPlanWithOptions<C>(n, features, PlanOptions{});
}

template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanWithOptions(int n, Features features, const PlanOptions& opts) {
  // Rejects zero and negative lengths before Build, whose size arithmetic assumes n is at least 1.
  if (n < 1) return ErrInvalidLength();
  try {
    std::unique_ptr<PlanT<C>> plan = Build<C>(n, features, opts);
    if (plan == nullptr) return ErrInvalidLength();
    return plan;
  } catch (const std::bad_alloc&) {
    // Allocation failure anywhere in Build ends up here; the partly built plan is released by its
    // owners during unwinding.
    return memory::ErrOutOfMemory();
  }
}

// Copies the facts fixed at construction and adds the live idle count, the one value that changes
// as transforms borrow and return sets.
template <class C>
PlanShape ShapeOf(const PlanT<C>& plan) {
  PlanShape s = plan.impl_->shape;
  s.idleScratchSets = plan.impl_->scratchPool->Idle();
  return s;
}

}  // namespace plans

template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanT(int n) {
  return plans::NewPlanWithFeatures<C>(n, fft::CurrentFeatures());
}

// The template bodies are in this source file, not the header, so other code can link only against
// the element types instantiated here. A new element type needs a line in each group.
template class PlanT<Complex64>;
template class PlanT<Complex128>;
template base::Result<std::unique_ptr<PlanT<Complex64>>> NewPlanT<Complex64>(int);
template base::Result<std::unique_ptr<PlanT<Complex128>>> NewPlanT<Complex128>(int);
template base::Result<std::unique_ptr<PlanT<Complex64>>> plans::NewPlanWithFeatures<Complex64>(int, Features);
template base::Result<std::unique_ptr<PlanT<Complex128>>> plans::NewPlanWithFeatures<Complex128>(int, Features);
template base::Result<std::unique_ptr<PlanT<Complex64>>> plans::NewPlanWithOptions<Complex64>(int, Features,
                                                                                             const PlanOptions&);
template base::Result<std::unique_ptr<PlanT<Complex128>>> plans::NewPlanWithOptions<Complex128>(int, Features,
                                                                                               const PlanOptions&);
template plans::PlanShape plans::ShapeOf<Complex64>(const PlanT<Complex64>&);
template plans::PlanShape plans::ShapeOf<Complex128>(const PlanT<Complex128>&);

}  // namespace quandra
