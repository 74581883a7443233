#include "quandra/internal/fft/mixed_radix.h"

#include <emmintrin.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <tuple>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/elementwise.h"
#include "quandra/internal/fft/simd.h"
#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/math/complex.h"

namespace quandra::fft {
namespace {

using math::Add;
using math::Conj;
using math::Sub;
// w·x, in the element precision (its own order of the imaginary sum).
template <class C>
inline C MulW(C w, C x) {
  return C{w.re * x.re - w.im * x.im, w.im * x.re + w.re * x.im};
}

// ---- Function slots, written at start-up only. ----

template <class C>
using StepFn = void (*)(C* dst, const C* src, C* work, int64_t n, int64_t stride, int64_t step,
                        std::span<const int64_t> radices, std::span<const C> twiddle, bool inverse,
                        const void* leaf);

template <class C>
struct Slots {
  StepFn<C> step = nullptr;
  bool (*schedulable)(int64_t) = nullptr;
  const void* (*leafCodelet)(int64_t) = nullptr;
};

template <class C>
Slots<C>& SlotsOf() {
  static Slots<C> slots;
  return slots;
}

// ---- Stage twiddle tables: one per (length, radix, direction). ----

struct StageKey {
  int64_t n;
  int64_t radix;
  bool inverse;
  friend bool operator<(const StageKey& a, const StageKey& b) {
    return std::tie(a.n, a.radix, a.inverse) < std::tie(b.n, b.radix, b.inverse);
  }
};

template <class C>
struct StageCache {
  std::shared_mutex mu;
  std::map<StageKey, std::unique_ptr<const std::vector<C>>> tables;
};

template <class C>
StageCache<C>& StageTables() {
  static StageCache<C>* cache = new StageCache<C>;  // never emptied
  return *cache;
}

bool LeafTwiddleUsable(int64_t n, int64_t step, int64_t tableLen) {
  return n > 0 && step > 0 && n * step == tableLen;
}

template <class C>
const C* StageTwiddle(int64_t n, int64_t radix, int64_t step, int64_t tableLen, bool inverse) {
  if (!LeafTwiddleUsable(n, step, tableLen) || !MixedRadixStageVectorizable(n, radix)) return nullptr;
  StageCache<C>& cache = StageTables<C>();
  const StageKey key{n, radix, inverse};
  {
    std::shared_lock lock(cache.mu);
    auto it = cache.tables.find(key);
    if (it != cache.tables.end()) return it->second->data();
  }
  const std::vector<C> whole = TwiddleFactors<C>(n);
  const int64_t span = n / radix;
  auto table = std::make_unique<std::vector<C>>(static_cast<size_t>(n));
  for (int64_t k = 0; k < span; ++k) (*table)[k] = C{1, 0};
  for (int64_t j = 1; j < radix; ++j) {
    for (int64_t k = 0; k < span; ++k) {
      C w = whole[static_cast<size_t>(j * k)];
      if (inverse) w.im = -w.im;
      (*table)[static_cast<size_t>(j * span + k)] = w;
    }
  }
  std::unique_lock lock(cache.mu);
  auto [it, inserted] = cache.tables.try_emplace(key, std::move(table));
  return it->second->data();
}

// ---- Small DFTs. ----

// One r-point DFT in place, by the library's butterflies: radix 2 written
// out, 3 and 4 taking and giving values, 5 and 8 on arrays of values, 7 and
// 11 in place.
template <class C, bool Inverse>
[[gnu::always_inline]] inline void SmallDFT(C* a, int64_t radix) {
  switch (radix) {
    case 2: {
      const C y0 = Add(a[0], a[1]);
      a[1] = Sub(a[0], a[1]);
      a[0] = y0;
      return;
    }
    case 3: {
      const auto y = kernels::Butterfly3<C, Inverse>(a[0], a[1], a[2]);
      for (int m = 0; m < 3; ++m) a[m] = y[m];
      return;
    }
    case 4: {
      const auto y = kernels::Butterfly4<C, Inverse>(a[0], a[1], a[2], a[3]);
      for (int m = 0; m < 4; ++m) a[m] = y[m];
      return;
    }
    case 5: kernels::ButterflyOddTabled<C, 5, Inverse>(std::span<C, 5>(a, 5)); return;
    case 7: kernels::ButterflyOddTabled<C, 7, Inverse>(std::span<C, 7>(a, 7)); return;
    case 8: {
      kernels::Points<C, 8> x;
      for (int m = 0; m < 8; ++m) x[m] = a[m];
      const auto y = kernels::Butterfly8<C, Inverse>(x);
      for (int m = 0; m < 8; ++m) a[m] = y[m];
      return;
    }
    case 11: kernels::ButterflyOddTabled<C, 11, Inverse>(std::span<C, 11>(a, 11)); return;
    default: return;
  }
}

// The DFT of one radix and direction, the radix known at compile time so
// that the column loops around it unroll.
template <class C, int R, bool Inverse>
struct Dft {
  static constexpr int kRadix = R;
  [[gnu::always_inline]] void operator()(C* a) const { SmallDFT<C, Inverse>(a, R); }
};

// Runs body(dft) with dft the radix's DFT of the direction (radices 2, 3, 4,
// 5, 7, 8 and 11; any other does nothing).
template <class C, class Body>
inline void WithSmallDFT(int64_t radix, bool inverse, Body&& body) {
  auto run = [&](auto fwd, auto inv) { inverse ? body(inv) : body(fwd); };
  switch (radix) {
    case 2: run(Dft<C, 2, false>{}, Dft<C, 2, true>{}); return;
    case 3: run(Dft<C, 3, false>{}, Dft<C, 3, true>{}); return;
    case 4: run(Dft<C, 4, false>{}, Dft<C, 4, true>{}); return;
    case 5: run(Dft<C, 5, false>{}, Dft<C, 5, true>{}); return;
    case 7: run(Dft<C, 7, false>{}, Dft<C, 7, true>{}); return;
    case 8: run(Dft<C, 8, false>{}, Dft<C, 8, true>{}); return;
    case 11: run(Dft<C, 11, false>{}, Dft<C, 11, true>{}); return;
    default: return;
  }
}

[[noreturn]] void DriverFault(int64_t radix) {
  base::Panic(base::Sprintf(
      "quandra: mixed-radix driver cannot execute radix %d (scheduler/driver contract violation)", radix));
}

// ---- Stages. ----

// One stage reading the caller's twiddle table (twiddle[j·k·step]).
template <class C>
void TwiddleStage(C* dst, const C* input, std::span<const C> twiddle, int64_t span, int64_t step,
                  int64_t radix, bool inverse) {
  WithSmallDFT<C>(radix, inverse, [&](auto dft) {
    constexpr int R = decltype(dft)::kRadix;
    C a[R];
    for (int64_t k = 0; k < span; ++k) {
      a[0] = input[k];
      for (int j = 1; j < R; ++j) {
        C w = twiddle[static_cast<size_t>(j * k * step)];
        if (inverse) w = Conj(w);
        a[j] = MulW(w, input[k + j * span]);
      }
      dft(a);
      for (int m = 0; m < R; ++m) dst[k + m * span] = a[m];
    }
  });
}

// Columns from..span of a stage with a stage table, twiddles applied here.
template <class C>
void StageTail(C* dst, const C* input, const C* table, int64_t span, int64_t radix, bool inverse,
               int64_t from) {
  if (radix != 3 && radix != 5 && radix != 7 && radix != 11) return;
  WithSmallDFT<C>(radix, inverse, [&](auto dft) {
    constexpr int R = decltype(dft)::kRadix;
    C a[R];
    for (int64_t k = from; k < span; ++k) {
      a[0] = input[k];
      for (int j = 1; j < R; ++j) a[j] = MulW(table[k + j * span], input[k + j * span]);
      dft(a);
      for (int m = 0; m < R; ++m) dst[k + m * span] = a[m];
    }
  });
}

// The 256-bit stage kernel with the remaining columns portable; with a
// plan's vector level (which stands for the CPU test) whole steps of its
// width go to its form of the kernel instead, which gives every column the
// same operations.
template <class C>
bool StageAsm(C* dst, const C* input, const C* table, int64_t n, int64_t span, int64_t radix,
              bool inverse, const amd64::MixedRadixLevel* level, float pre, float post) {
  if (span < kMixedRadixStageAsmMinSpan) return false;
  const SimdKernels<C>& simd = Simd<C>();
  StageKernel<C> kernel = nullptr;
  switch (radix) {
    case 3: kernel = simd.stage3; break;
    case 5: kernel = simd.stage5; break;
    case 7: kernel = simd.stage7; break;
    case 11: kernel = simd.stage11; break;
    default: return false;
  }
  if (kernel == nullptr) return false;
  if constexpr (std::is_same_v<C, Complex64>) {
    if (level != nullptr && span % level->width == 0) {
      level->tableStage(dst, input, table, span, static_cast<int>(radix), inverse, pre, post, 1, nullptr);
      return true;
    }
  }
  if (level == nullptr && !HasAVX2AndFMA()) return false;
  const auto len = static_cast<size_t>(n);
  kernel(std::span<C>(dst, len), std::span<const C>(input, len), std::span<const C>(table, len), span,
         inverse);
  const int64_t width = std::is_same_v<C, Complex64> ? 4 : 2;
  StageTail(dst, input, table, span, radix, inverse, span / width * width);
  return true;
}

template <class C>
void TableStage(C* dst, C* input, const C* table, int64_t n, int64_t span, int64_t radix,
                bool inverse, const amd64::MixedRadixLevel* level = nullptr, float pre = 0, float post = 0) {
  if (StageAsm(dst, input, table, n, span, radix, inverse, level, pre, post)) return;
  if (radix < 2 || radix > 11 || radix == 6 || radix == 9 || radix == 10) {
    base::Panic("quandra: mixed-radix stage reached an unvectorizable radix");
  }
  const auto rows = static_cast<size_t>(n - span);
  ComplexMulArrayInPlace<C>(std::span<C>(input + span, rows), std::span<const C>(table + span, rows));
  WithSmallDFT<C>(radix, inverse, [&](auto dft) {
    constexpr int R = decltype(dft)::kRadix;
    C a[R];
    for (int64_t k = 0; k < span; ++k) {
      for (int j = 0; j < R; ++j) a[j] = input[k + j * span];
      dft(a);
      for (int m = 0; m < R; ++m) dst[k + m * span] = a[m];
    }
  });
}

// The last level: one r-point DFT of the strided samples, computed in
// registers (the same products as a copy into dst and a span-1 stage).
template <class C>
inline void LastLevel(C* dst, const C* src, int64_t stride, int64_t r, std::span<const C> twiddle, bool inverse) {
  if (r != 2 && r != 3 && r != 4 && r != 5 && r != 7 && r != 8 && r != 11) DriverFault(r);
  WithSmallDFT<C>(r, inverse, [&](auto dft) {
    constexpr int R = decltype(dft)::kRadix;
    const C w = inverse ? Conj(twiddle[0]) : twiddle[0];
    C a[R];
    a[0] = src[0];
    for (int j = 1; j < R; ++j) a[j] = MulW(w, src[j * stride]);
    dft(a);
    for (int m = 0; m < R; ++m) dst[m] = a[m];
  });
}

// ---- The plain recursive step. ----

template <class C>
void PlainStep(C* dst, const C* src, C* work, int64_t n, int64_t stride, int64_t step,
               std::span<const int64_t> radices, std::span<const C> twiddle, bool inverse,
               const void* leaf) {
  if (n == 1) {
    dst[0] = src[0];
    return;
  }
  const int64_t r = radices[0];
  const int64_t s = n / r;
  const std::span<const int64_t> rest = radices.subspan(1);
  if (rest.empty()) {
    LastLevel<C>(dst, src, stride, r, twiddle, inverse);
    return;
  }
  const StepFn<C> next = SlotsOf<C>().step;
  // Children that are last levels with no leaf codelet are computed here,
  // saving a call per child; they are the same DFTs the step would compute.
  const bool inlineChildren = rest.size() == 1 && leaf == nullptr;
  for (int64_t j = 0; j < r; ++j) {
    if (inlineChildren) {
      LastLevel<C>(work + j * s, src + j * stride, r * stride, rest[0], twiddle, inverse);
    } else {
      next(work + j * s, src + j * stride, dst + j * s, s, r * stride, r * step, rest, twiddle, inverse,
           leaf);
    }
  }
  C* input = rest.empty() ? dst : work;
  if (const C* table =
          StageTwiddle<C>(n, r, step, static_cast<int64_t>(twiddle.size()), inverse)) {
    TableStage(dst, input, table, n, s, r, inverse);
    return;
  }
  switch (r) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 11:
      TwiddleStage(dst, input, twiddle, s, step, r, inverse);
      return;
    default:
      DriverFault(r);
  }
}

// ---- The leaf configuration: a schedule's last level on a vector codelet. ----

template <class C>
using Entry = registry::CodeletEntry<C>;

// The registry's winner for n when it is of the avx2 level or above and has
// both directions.
template <class C>
const Entry<C>* LeafEntry(int64_t n) {
  const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
  if (reg == nullptr || n > (int64_t{1} << 30)) return nullptr;
  const Entry<C>* e = reg->Lookup(static_cast<int>(n), cpu::DetectFeatures());
  if (e == nullptr || e->SIMDLevel < registry::SIMDAVX2 || e->Forward == nullptr || e->Inverse == nullptr) {
    return nullptr;
  }
  return e;
}

template <class C>
bool LeafSchedulable(int64_t n) {
  return LeafEntry<C>(n) != nullptr;
}
template <class C>
const void* LeafCodelet(int64_t n) {
  return LeafEntry<C>(n);
}

// Reusable buffers for the leaf calls; each serves one call at a time.
template <class C>
class ScratchPool {
 public:
  std::vector<C> Get(int64_t n) {
    std::vector<C> b;
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        b = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (b.capacity() < static_cast<size_t>(n)) {
      b = std::vector<C>(static_cast<size_t>(n), C{0, 0});
    } else {
      b.resize(static_cast<size_t>(n));
    }
    return b;
  }
  void Put(std::vector<C> b) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(b));
  }

 private:
  std::mutex mu_;
  std::vector<std::vector<C>> free_;
};

template <class C>
ScratchPool<C>& MRScratch() {
  static ScratchPool<C>* pool = new ScratchPool<C>;  // never emptied
  return *pool;
}

// Whole forward tables per leaf length, first stored wins, never removed.
template <class C>
const std::vector<C>& LeafTwiddle(int64_t n) {
  struct Cache {
    std::shared_mutex mu;
    std::map<int64_t, std::unique_ptr<const std::vector<C>>> tables;
  };
  static Cache* cache = new Cache;
  {
    std::shared_lock lock(cache->mu);
    auto it = cache->tables.find(n);
    if (it != cache->tables.end()) return *it->second;
  }
  auto table = std::make_unique<const std::vector<C>>(TwiddleFactors<C>(n));
  std::unique_lock lock(cache->mu);
  return *cache->tables.try_emplace(n, std::move(table)).first->second;
}

// The leaf codelet's twiddles for a leaf of length n read at `step` in the
// transform's table: the codelet's own prepared table, else the cached whole
// table of n; empty when the leaf must read a strided copy (GatherTwiddle).
template <class C>
std::span<const C> LeafTwiddleFor(const Entry<C>& entry, int64_t n, int64_t step, std::span<const C> twiddle,
                                  bool inverse) {
  if (entry.TwiddleSize != nullptr && entry.PrepareTwiddle != nullptr && entry.TwiddleSize(static_cast<int>(n)) >= 1) {
    std::span<const C> tw;
    if constexpr (std::is_same_v<C, Complex64>) {
      tw = kernels::GetPreparedTwiddle64(entry, static_cast<int>(n), inverse);
    } else {
      tw = kernels::GetPreparedTwiddle128(entry, static_cast<int>(n), inverse);
    }
    if (!tw.empty()) return tw;
  }
  if (LeafTwiddleUsable(n, step, static_cast<int64_t>(twiddle.size()))) return LeafTwiddle<C>(n);
  return {};
}

template <class C>
void GatherTwiddle(std::span<C> dst, std::span<const C> twiddle, int64_t step) {
  for (size_t i = 0; i < dst.size(); ++i) dst[i] = twiddle[static_cast<size_t>(step) * i];
}

// dst[i] = src[i·stride] for i < n: bit moves, single-precision elements
// two per 16-byte store (SSE2 is part of every x86-64).
template <class C>
void GatherStrided(C* dst, const C* src, int64_t n, int64_t stride) {
  int64_t i = 0;
  if constexpr (std::is_same_v<C, Complex64>) {
    for (; i + 4 <= n; i += 4) {
      const auto* p = reinterpret_cast<const double*>(src + i * stride);
      const auto s = static_cast<size_t>(stride);
      const __m128d lo = _mm_loadh_pd(_mm_load_sd(p), p + s);
      const __m128d hi = _mm_loadh_pd(_mm_load_sd(p + 2 * s), p + 3 * s);
      _mm_storeu_pd(reinterpret_cast<double*>(dst + i), lo);
      _mm_storeu_pd(reinterpret_cast<double*>(dst + i + 2), hi);
    }
  }
  for (; i < n; ++i) dst[i] = src[i * stride];
}

// dst[0..count) times leafLen: the codelet's inverse includes 1/leafLen, the
// transform applies its own 1/n at the top.
template <class C>
void UndoLeafScale(C* dst, int64_t count, int64_t leafLen, const amd64::MixedRadixLevel* level) {
  if constexpr (std::is_same_v<C, Complex64>) {
    if (level != nullptr) return level->scaleReal(dst, count, static_cast<float>(leafLen));
  }
  ScaleInPlace<C>(std::span<C>(dst, static_cast<size_t>(count)), static_cast<double>(static_cast<Real<C>>(leafLen)));
}

// One leaf codelet call on the (possibly strided) input, gathered into work
// first when strided; false when the codelet declines. With rescale false
// an inverse leaves the codelet's 1/n for the caller to undo. Inlined: the spans
// passed through memory cost more than the eight-point codelet.
template <class C>
[[gnu::always_inline]] inline bool CallLeaf(const Entry<C>& entry, C* dst, const C* src, C* work, int64_t n, int64_t stride,
              std::span<const C> tw, std::span<C> scratch, bool inverse,
                                              const amd64::MixedRadixLevel* level = nullptr, bool rescale = true) {
  const auto len = static_cast<size_t>(n);
  std::span<const C> input(src, len);
  if (stride != 1) {
    if constexpr (std::is_same_v<C, Complex64>) {
      if (level != nullptr) level->gather(work, src, 1, n, stride);
    }
    if (!std::is_same_v<C, Complex64> || level == nullptr) GatherStrided<C>(work, src, n, stride);
    input = std::span<const C>(work, len);
  }
  const std::span<C> out(dst, len);
  if (!inverse) return entry.Forward(out, input, tw, scratch);
  if (!entry.Inverse(out, input, tw, scratch)) return false;
  if (rescale) UndoLeafScale<C>(dst, n, n, level);
  return true;
}

template <class C>
void LeafStep(C* dst, const C* src, C* work, int64_t n, int64_t stride, int64_t step,
              std::span<const int64_t> radices, std::span<const C> twiddle, bool inverse, const void* leaf) {
  if (leaf == nullptr || radices.size() > 1) {
    PlainStep<C>(dst, src, work, n, stride, step, radices, twiddle, inverse, leaf);
    return;
  }
  const auto& entry = *static_cast<const Entry<C>*>(leaf);
  ScratchPool<C>& pool = MRScratch<C>();
  std::vector<C> gathered;
  std::span<const C> tw = LeafTwiddleFor<C>(entry, n, step, twiddle, inverse);
  if (tw.empty()) {
    gathered = pool.Get(n);
    GatherTwiddle<C>(gathered, twiddle, step);
    tw = gathered;
  }
  std::vector<C> scratch = pool.Get(n);
  const bool ok = CallLeaf<C>(entry, dst, src, work, n, stride, tw, scratch, inverse);
  pool.Put(std::move(scratch));
  if (gathered.capacity() > 0) pool.Put(std::move(gathered));
  if (!ok) PlainStep<C>(dst, src, work, n, stride, step, radices, twiddle, inverse, leaf);
}

template <class C>
void InstallLeaves() {
  Slots<C>& slots = SlotsOf<C>();
  slots.step = &LeafStep<C>;
  slots.schedulable = &LeafSchedulable<C>;
  slots.leafCodelet = &LeafCodelet<C>;
}

bool NeverSchedulable(int64_t) { return false; }
const void* NoLeaf(int64_t) { return nullptr; }

template <class C>
void InstallPlain() {
  Slots<C>& slots = SlotsOf<C>();
  slots.step = &PlainStep<C>;
  slots.schedulable = &NeverSchedulable;
  slots.leafCodelet = &NoLeaf;
}

// The plain configuration until start-up says otherwise, so the engine also
// works in programs that never run the start-up chain.
template <class C>
const Slots<C>& ReadySlots() {
  static const bool once = [] {
    if (SlotsOf<C>().step == nullptr) InstallPlain<C>();
    return true;
  }();
  (void)once;
  return SlotsOf<C>();
}

}  // namespace

bool Radix8Profitable(int64_t n) {
  if (n <= 0) return false;
  const int tz = std::countr_zero(static_cast<uint64_t>(n));
  return tz >= 3 && tz != 4;
}

int MixedRadixSchedule(int64_t n, RadixSchedule& radices, bool (*hasCodelet)(int64_t)) {
  if (n < 2) return 0;
  if (n > kMixedRadixCodeletMinSize && hasCodelet(n)) {
    radices[0] = n;
    return 1;
  }
  int64_t p = n & -n;
  while (p >= 8 && !hasCodelet(p)) p /= 4;
  const bool oddFirst = p >= 8;
  int count = 0;
  while (n > 1) {
    int64_t radix;
    if (n > kMixedRadixCodeletMinSize && hasCodelet(n)) {
      radices[count++] = n;
      return count;
    } else if (n % 5 == 0) {
      radix = 5;
    } else if (n % 7 == 0) {
      radix = 7;
    } else if (n % 11 == 0) {
      radix = 11;
    } else if (oddFirst && n % 3 == 0) {
      radix = 3;
    } else if (!oddFirst && Radix8Profitable(n)) {
      radix = 8;
    } else if (n % 4 == 0) {
      radix = 4;
    } else if (n % 3 == 0) {
      radix = 3;
    } else if (n % 2 != 0) {
      return 0;
    } else {
      radix = 2;
    }
    radices[count++] = radix;
    n /= radix;
    if (count == kMixedRadixMaxStages) return 0;
  }
  return count;
}

bool MixedRadixStageVectorizable(int64_t n, int64_t radix) {
  if (radix <= 0) return false;
  const int64_t span = n / radix;
  if (n - span < kMixedRadixStageMinMuls) return false;
  switch (radix) {
    case 2: case 3: case 4: case 5: case 8: case 11:
      return true;
    case 7:
      return span >= kMixedRadixStageAsmMinSpan && HasAVX2();
    default:
      return false;
  }
}

namespace {

// The frame around a transform's recursion run(work, scratch): in place it
// works in scratch and copies back; the inverse's 1/n comes last.
template <class C, class Run>
void TransformFrame(std::span<C> dst, std::span<const C> src, std::span<C> scratch, bool inverse,
                    const amd64::MixedRadixLevel* level, Run&& run) {
  const auto n = static_cast<int64_t>(src.size());
  // In place is recognised by the shared start; the work then happens in
  // scratch, which the caller guarantees overlaps neither.
  const bool inPlace = static_cast<const C*>(dst.data()) == src.data();
  C* work = inPlace ? scratch.data() : dst.data();
  run(work, scratch.data());
  if (inPlace && scratch.data() != dst.data()) {
    std::copy(scratch.begin(), scratch.begin() + n, dst.begin());
  }
  if (inverse) {
    using T = Real<C>;
    const T s = static_cast<T>(1.0 / static_cast<double>(n));
    // Exactly the n results: a longer dst beyond n is not the caller's output.
    if constexpr (std::is_same_v<C, Complex64>) {
      if (level != nullptr) return level->scale(dst.data(), n, s);
    }
    for (int64_t i = 0; i < n; ++i) dst[i] = MulW(C{s, 0}, dst[i]);
  }
}

// The odd butterflies' single-precision constants of radix 5, 7 or 11.
struct OddConstants {
  const float* cos;
  const float* sin;
};
OddConstants OddConstantsOf(int64_t radix) {
  switch (radix) {
    case 5: return {kernels::radix5Cos64, kernels::radix5Sin64};
    case 7: return {kernels::radix7Cos64, kernels::radix7Sin64};
    case 11: return {kernels::radix11Cos64, kernels::radix11Sin64};
    default: return {nullptr, nullptr};  // radix 3 has its constants inline
  }
}

// The inverse's 1/n, computed in double precision and rounded to the
// element's.
float TopScale(int64_t n) { return static_cast<float>(1.0 / static_cast<double>(n)); }

// The vector level of a plan built now: single precision on an AVX-512 or
// an AVX2 CPU with FMA.
template <class C>
const amd64::MixedRadixLevel* VectorLevelOf() {
  if (!std::is_same_v<C, Complex64>) return nullptr;
  const cpu::Features f = cpu::DetectFeatures();
  if (!registry::CPUSupports(f, registry::SIMDAVX2)) return nullptr;
  return registry::CPUSupports(f, registry::SIMDAVX512) ? &amd64::kMixedRadixAVX512 : &amd64::kMixedRadixAVX2;
}

// Whether a stage without a table runs its vector form: radix 3, 5, 7 or
// 11 in whole steps of the level's width.
bool VectorOddStage(const amd64::MixedRadixLevel* level, int64_t radix, int64_t span) {
  return level != nullptr && (radix == 3 || radix == 5 || radix == 7 || radix == 11) && span % level->width == 0;
}

// What one call of a resolved plan passes down its recursion.
template <class C>
struct PlannedCall {
  const MixedRadixPlan<C>& plan;
  std::span<const C> twiddle;
  std::span<C> leafScratch;
  bool inverse;
  const C* src;  // the transform's input
};

// The stages of `count` instances of a level whose stage runs whole on the
// vector level (scalesInStage), one after another r·s elements apart, each
// combining its r sub-transforms of span s from input into dst.
template <class C>
void VectorStages(const PlannedCall<C>& call, int level, C* dst, const C* input, int64_t s, int64_t r, float pre,
                  float post, int64_t count) {
  if constexpr (std::is_same_v<C, Complex64>) {
    const MixedRadixPlan<C>& plan = call.plan;
    const auto l = static_cast<size_t>(level);
    const int p = static_cast<int>(r);
    if (const C* table = plan.stageTables[call.inverse][l]) {
      plan.vectorLevel->tableStage(dst, input, table, s, p, call.inverse, pre, post, count,
                                   plan.swappedStageTables[call.inverse][l]);
    } else {
      const OddConstants k = OddConstantsOf(r);
      plan.vectorLevel->oddStage(dst, input, plan.vectorStageFactors[call.inverse][l], s, p, k.cos, k.sin,
                                 call.inverse, pre, post, count);
    }
  } else {
    (void)call, (void)level, (void)dst, (void)input, (void)s, (void)r, (void)pre, (void)post, (void)count;
  }
}

// A level's stage once its children are in work: work's r sub-transforms
// of span s combined into dst; pre and post (0: none) are the scalings the
// level folds in (scalesInStage).
template <class C>
void FinishStep(const PlannedCall<C>& call, int level, C* dst, C* work, int64_t n, int64_t s, int64_t r,
                int64_t step, float pre = 0, float post = 0) {
  // Where TableStage would pick the vector level's form, and for the
  // stages without a table that have their factors in rows.
  if (call.plan.scalesInStage[static_cast<size_t>(level)]) {
    return VectorStages(call, level, dst, work, s, r, pre, post, 1);
  }
  if (const C* table = call.plan.stageTables[call.inverse][static_cast<size_t>(level)]) {
    TableStage(dst, work, table, n, s, r, call.inverse, call.plan.vectorLevel, pre, post);
    return;
  }
  switch (r) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 11:
      TwiddleStage(dst, static_cast<const C*>(work), call.twiddle, s, step, r, call.inverse);
      return;
    default:
      DriverFault(r);
  }
}

// The transform depth by depth (plan.byDepth): every last level first (the
// gathered leaves, or radix-4 last levels read from src), then each lower
// level's stages, all of the level's instances in one call, then the top
// stage. Every instance gets the operations of its own step; the instances
// of one depth are independent of each other.
template <class C>
void ByDepth(const PlannedCall<C>& call, C* dst, C* work, float post) {
  const MixedRadixPlan<C>& plan = call.plan;
  const int parents = plan.stageCount - 2;
  // Level d's step writes buffer d mod 2, its children the other.
  C* const buffers[2] = {dst, work};
  const auto& len = plan.lengths;
  const auto at = static_cast<size_t>(parents);
  const int64_t parentLen = len[at];
  const int64_t r = plan.radices[at];
  const int64_t s = len[at + 1];
  // As many parents as the stride of each one's samples in src.
  const int64_t count = plan.strides[at], stride = count;
  C* const parentDst = buffers[at % 2];
  C* const parentWork = buffers[(at + 1) % 2];
  // The leaves' inverse codelets include 1/s: the parents' stages undo it as they load.
  const float pre = call.inverse && plan.leaf != nullptr ? static_cast<float>(s) : 0;
  int64_t runStart = 0;  // parents since the last one with a declined leaf
  const auto stagesUpTo = [&](int64_t end) {
    if (end > runStart) {
      VectorStages(call, parents, parentDst + runStart * parentLen, parentWork + runStart * parentLen, s, r, pre, 0,
                   end - runStart);
    }
  };
  const C w = call.inverse ? Conj(call.twiddle[0]) : call.twiddle[0];
  const auto leaf = plan.leaf == nullptr ? nullptr : call.inverse ? plan.leaf->Inverse : plan.leaf->Forward;
  const std::span<const C> tw = plan.leafTwiddle[call.inverse];
  for (int64_t p = 0; p < count; ++p) {
    const C* from = call.src + plan.parentSources[static_cast<size_t>(p)];
    C* in = parentDst + p * parentLen;
    C* out = parentWork + p * parentLen;
    if (leaf == nullptr) {
      if constexpr (std::is_same_v<C, Complex64>) {
        plan.vectorLevel->lastLevels4(out, from, r, stride, r * stride, w, call.inverse);
      }
      continue;
    }
    uint32_t declined = 0;  // bit l: leaf l ran in the engine (r <= 11)
    for (int64_t l = 0; l < r; ++l) {
      const auto o = static_cast<size_t>(l * s);
      if (!leaf(std::span<C>(out + o, static_cast<size_t>(s)), std::span<const C>(in + o, static_cast<size_t>(s)), tw,
                call.leafScratch)) {
        LastLevel<C>(out + o, from + l * stride, r * stride, s, call.twiddle, call.inverse);
        declined |= uint32_t{1} << l;
      }
    }
    if (declined != 0) {
      stagesUpTo(p);
      if (call.inverse) {
        for (int64_t l = 0; l < r; ++l) {
          if ((declined >> l & 1) == 0) UndoLeafScale<C>(out + l * s, s, s, plan.vectorLevel);
        }
      }
      VectorStages(call, parents, in, out, s, r, 0, 0, 1);
      runStart = p + 1;
    }
  }
  stagesUpTo(count);
  for (int d = parents - 1; d > 0; --d) {
    const auto l = static_cast<size_t>(d);
    VectorStages(call, d, buffers[l % 2], buffers[(l + 1) % 2], len[l + 1], plan.radices[l], 0, 0, plan.strides[l]);
  }
  FinishStep(call, 0, dst, work, plan.n, len[1], plan.radices[0], 1, 0, post);
}

// PlainStep and LeafStep with everything they look up taken from the plan:
// level `level` of the schedule, on n elements read at `stride`.
template <class C>
void PlannedStep(const PlannedCall<C>& call, int level, C* dst, const C* src, C* work, int64_t n, int64_t stride,
                 int64_t step) {
  const MixedRadixPlan<C>& plan = call.plan;
  const int64_t r = plan.radices[static_cast<size_t>(level)];
  if (level + 1 == plan.stageCount) {
    if (plan.leaf != nullptr && CallLeaf<C>(*plan.leaf, dst, src, work, n, stride, plan.leafTwiddle[call.inverse],
                                            call.leafScratch, call.inverse, plan.vectorLevel)) {
      return;
    }
    LastLevel<C>(dst, src, stride, r, call.twiddle, call.inverse);
    return;
  }
  const int64_t s = n / r;
  const bool leafChildren = level + 2 == plan.stageCount;
  const bool inlineChildren = leafChildren && plan.leaf == nullptr;
  const bool scalesInStage = plan.scalesInStage[static_cast<size_t>(level)];
  // The top level's stage applies the inverse's 1/n where it can.
  const float post = call.inverse && level == 0 && scalesInStage ? TopScale(n) : 0;
  // Leaf codelet children are called here, not through a step each; their
  // inverse codelets each include 1/s, undone for all of them in one pass
  // or, when the stage folds it in, as the stage loads them (the same
  // products), skipping any that declined.
  const bool codeletChildren = leafChildren && plan.leaf != nullptr;
  uint32_t declined = 0;  // bit j: child j ran in the engine (r <= 11)
  // On a vector level all the children's strided inputs are gathered into
  // dst (the region this step writes last) in one pass first.
  bool gathered = false;
  if constexpr (std::is_same_v<C, Complex64>) {
    if (level == 0 && !plan.leafOffsets.empty()) {
      // Every leaf's input at once, into the region its parent writes last
      // (dst at even levels of the parents, work at odd ones).
      C* region = (plan.stageCount - 2) % 2 == 0 ? dst : work;
      const auto leaves = static_cast<int64_t>(plan.leafOffsets.size());
      plan.vectorLevel->gatherLeaves(region, src, plan.leafOffsets.data(), leaves, plan.n / leaves);
    }
    if (codeletChildren && plan.vectorLevel != nullptr) {
      if (plan.leafOffsets.empty()) plan.vectorLevel->gather(dst, src, r, s, stride);
      gathered = true;
    }
  }
  if (gathered) {
    const auto leaf = call.inverse ? plan.leaf->Inverse : plan.leaf->Forward;
    const std::span<const C> tw = plan.leafTwiddle[call.inverse];
    const auto len = static_cast<size_t>(s);
    for (int64_t j = 0; j < r; ++j) {
      if (!leaf(std::span<C>(work + j * s, len), std::span<const C>(dst + j * s, len), tw, call.leafScratch)) {
        LastLevel<C>(work + j * s, src + j * stride, r * stride, plan.radices[static_cast<size_t>(level + 1)],
                     call.twiddle, call.inverse);
        declined |= uint32_t{1} << j;
      }
    }
  }
  if constexpr (std::is_same_v<C, Complex64>) {
    if (inlineChildren && plan.vectorLevel != nullptr && s == 4) {
      const C w = call.inverse ? Conj(call.twiddle[0]) : call.twiddle[0];
      plan.vectorLevel->lastLevels4(work, src, r, stride, r * stride, w, call.inverse);
      return FinishStep(call, level, dst, work, n, s, r, step, 0, post);
    }
  }
  if (level == 0 && plan.byDepth) return ByDepth(call, dst, work, post);
  for (int64_t j = 0; j < r && !gathered; ++j) {
    if (inlineChildren) {
      LastLevel<C>(work + j * s, src + j * stride, r * stride, plan.radices[static_cast<size_t>(level + 1)],
                   call.twiddle, call.inverse);
    } else if (codeletChildren && !gathered) {
      if (!CallLeaf<C>(*plan.leaf, work + j * s, src + j * stride, dst + j * s, s, r * stride,
                       plan.leafTwiddle[call.inverse], call.leafScratch, call.inverse, plan.vectorLevel, false)) {
        LastLevel<C>(work + j * s, src + j * stride, r * stride, plan.radices[static_cast<size_t>(level + 1)],
                     call.twiddle, call.inverse);
        declined |= uint32_t{1} << j;
      }
    } else {
      PlannedStep<C>(call, level + 1, work + j * s, src + j * stride, dst + j * s, s, r * stride, r * step);
    }
  }
  if (codeletChildren && call.inverse) {
    if (declined == 0 && scalesInStage) {
      return FinishStep(call, level, dst, work, n, s, r, step, static_cast<float>(s), post);
    }
    if (declined == 0) {
      UndoLeafScale<C>(work, n, s, plan.vectorLevel);
    } else {
      for (int64_t j = 0; j < r; ++j) {
        if ((declined >> j & 1) == 0) UndoLeafScale<C>(work + j * s, s, s, plan.vectorLevel);
      }
    }
  }
  FinishStep(call, level, dst, work, n, s, r, step, 0, post);
}

}  // namespace

template <class C>
bool MixedRadixTransform(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                         std::span<C> scratch, bool inverse) {
  const auto n = static_cast<int64_t>(src.size());
  if (n == 0) return true;
  if (dst.size() < src.size() || twiddle.size() < src.size() || scratch.size() < src.size()) return false;
  if (n == 1) {
    dst[0] = src[0];
    return true;
  }
  const Slots<C>& slots = ReadySlots<C>();
  RadixSchedule schedule;
  const int stageCount = MixedRadixSchedule(n, schedule, slots.schedulable);
  if (stageCount == 0) return false;
  const int64_t leafRadix = schedule[static_cast<size_t>(stageCount - 1)];
  const void* leaf = leafRadix > kMixedRadixCodeletMinSize ? slots.leafCodelet(leafRadix) : nullptr;
  TransformFrame<C>(dst, src, scratch, inverse, nullptr, [&](C* work, C* stepWork) {
    slots.step(work, src.data(), stepWork, n, 1, 1,
               std::span<const int64_t>(schedule.data(), static_cast<size_t>(stageCount)), twiddle, inverse, leaf);
  });
  return true;
}

namespace {

// Where the instances of level `levels` start in the region their parents'
// steps write: the instance of digits j_0 .. j_(levels-1) (j_l < r_l) reads
// src from element b = Σ j_l·(r_0·…·r_(l-1)) on, and its region starts at
// Σ j_l·span_l, span_l the sub-length below level l; answered by b.
template <class C>
std::vector<int64_t> LevelOffsets(const MixedRadixPlan<C>& plan, int levels) {
  int64_t count = 1;
  for (int l = 0; l < levels; ++l) count *= plan.radices[static_cast<size_t>(l)];
  std::vector<int64_t> offsets(static_cast<size_t>(count));
  for (int64_t b = 0; b < count; ++b) {
    int64_t rest = b, offset = 0, span = plan.n;
    for (int l = 0; l < levels; ++l) {
      const int64_t r = plan.radices[static_cast<size_t>(l)];
      span /= r;
      offset += rest % r * span;
      rest /= r;
    }
    offsets[static_cast<size_t>(b)] = offset;
  }
  return offsets;
}

}  // namespace

template <class C>
std::unique_ptr<MixedRadixPlan<C>> NewMixedRadixPlan(int64_t n, std::span<const C> twiddle) {
  if (n < 2 || static_cast<int64_t>(twiddle.size()) < n) return nullptr;
  const Slots<C>& slots = ReadySlots<C>();
  auto plan = std::make_unique<MixedRadixPlan<C>>();
  plan->n = n;
  plan->stageCount = MixedRadixSchedule(n, plan->radices, slots.schedulable);
  if (plan->stageCount == 0) return nullptr;
  const auto tableLen = static_cast<int64_t>(twiddle.size());
  plan->vectorLevel = VectorLevelOf<C>();
  int64_t above = 1;  // the product of the radices above level d
  for (int d = 0; d <= plan->stageCount; ++d) {
    plan->lengths[static_cast<size_t>(d)] = n / above;
    plan->strides[static_cast<size_t>(d)] = above;
    if (d < plan->stageCount) above *= plan->radices[static_cast<size_t>(d)];
  }
  int64_t len = n, step = 1;
  for (int d = 0; d + 1 < plan->stageCount; ++d) {
    const int64_t r = plan->radices[static_cast<size_t>(d)];
    for (bool inverse : {false, true}) {
      plan->stageTables[inverse][static_cast<size_t>(d)] = StageTwiddle<C>(len, r, step, tableLen, inverse);
    }
    const int64_t span = len / r;
    const bool oddTable = r == 3 || r == 5 || r == 7 || r == 11;
    plan->scalesInStage[static_cast<size_t>(d)] =
        plan->vectorLevel != nullptr && plan->stageTables[0][static_cast<size_t>(d)] != nullptr && oddTable &&
        span % plan->vectorLevel->width == 0;
    // The vector stage's products exchange each factor's parts in a
    // register; a copy so exchanged turns those shuffles into loads (the
    // shuffles' pipes are the busiest in these stages).
    if (plan->scalesInStage[static_cast<size_t>(d)] && plan->vectorLevel->swappedTables) {
      for (bool inverse : {false, true}) {
        const C* table = plan->stageTables[inverse][static_cast<size_t>(d)];
        std::vector<C> swapped(static_cast<size_t>(len));
        for (size_t i = 0; i < swapped.size(); ++i) swapped[i] = {table[i].im, table[i].re};
        plan->swappedTables.push_back(std::move(swapped));
        plan->swappedStageTables[inverse][static_cast<size_t>(d)] = plan->swappedTables.back().data();
      }
    }
    if (plan->stageTables[0][static_cast<size_t>(d)] == nullptr && VectorOddStage(plan->vectorLevel, r, span)) {
      plan->scalesInStage[static_cast<size_t>(d)] = true;
      // The factors the portable stage reads, twiddle[j·k·step], in rows.
      for (bool inverse : {false, true}) {
        std::vector<C> rows(static_cast<size_t>(len), C{0, 0});
        for (int64_t j = 1; j < r; ++j) {
          for (int64_t k = 0; k < span; ++k) {
            C w = twiddle[static_cast<size_t>(j * k * step)];
            if (inverse) w = Conj(w);
            rows[static_cast<size_t>(j * span + k)] = w;
          }
        }
        plan->factorTables.push_back(std::move(rows));
        plan->vectorStageFactors[inverse][static_cast<size_t>(d)] = plan->factorTables.back().data();
      }
    }
    len /= r;
    step *= r;
  }
  if (len > kMixedRadixCodeletMinSize) plan->leaf = static_cast<const Entry<C>*>(slots.leafCodelet(len));
  if (plan->leaf != nullptr) {
    plan->leafScratchLen = len;
    for (bool inverse : {false, true}) {
      std::span<const C> tw = LeafTwiddleFor<C>(*plan->leaf, len, step, twiddle, inverse);
      if (tw.empty()) {
        plan->gatheredLeafTwiddle.resize(static_cast<size_t>(len));
        GatherTwiddle<C>(plan->gatheredLeafTwiddle, twiddle, step);
        tw = plan->gatheredLeafTwiddle;
      }
      plan->leafTwiddle[inverse] = tw;
    }
    if constexpr (std::is_same_v<C, Complex64>) {
      // At once where there are more leaves than groups of four in one (a
      // parent's few long leaves gather as well row by row).
      if (plan->vectorLevel != nullptr && plan->vectorLevel->gatherLeaves != nullptr && plan->stageCount >= 2 &&
          n / len > len / 4) {
        plan->leafOffsets = LevelOffsets(*plan, plan->stageCount - 1);
      }
    }
  }
  if constexpr (std::is_same_v<C, Complex64>) {
    const int parents = plan->stageCount - 2;
    if (plan->vectorLevel != nullptr && parents >= 1 && plan->scalesInStage[static_cast<size_t>(parents)]) {
      const bool gatheredLeaves = plan->leaf != nullptr && !plan->leafOffsets.empty();
      const bool radix4Last = plan->leaf == nullptr && plan->radices[static_cast<size_t>(parents + 1)] == 4;
      bool below = true;  // every level under the top runs whole on the vector level
      for (int d = 1; d < parents; ++d) below = below && plan->scalesInStage[static_cast<size_t>(d)];
      if ((gatheredLeaves || radix4Last) && below) {
        plan->byDepth = true;
        const std::vector<int64_t> offsets = LevelOffsets(*plan, parents);
        const int64_t parentLen = n / static_cast<int64_t>(offsets.size());
        plan->parentSources.resize(offsets.size());
        for (size_t b = 0; b < offsets.size(); ++b) {
          plan->parentSources[static_cast<size_t>(offsets[b] / parentLen)] = static_cast<int64_t>(b);
        }
      }
    }
  }
  return plan;
}

template <class C>
bool MixedRadixTransformPlanned(const MixedRadixPlan<C>& plan, std::span<C> dst, std::span<const C> src,
                                std::span<const C> twiddle, std::span<C> scratch, std::span<C> leafScratch,
                                bool inverse) {
  const auto n = static_cast<int64_t>(src.size());
  if (n != plan.n || dst.size() < src.size() || twiddle.size() < src.size() || scratch.size() < src.size() ||
      static_cast<int64_t>(leafScratch.size()) < plan.leafScratchLen) {
    return false;
  }
  // A top stage that folds in the 1/n leaves the frame nothing to scale.
  const bool frameScales = inverse && !(plan.stageCount > 1 && plan.scalesInStage[0]);
  const PlannedCall<C> call{plan, twiddle, leafScratch, inverse, src.data()};
  TransformFrame<C>(dst, src, scratch, frameScales, plan.vectorLevel, [&](C* work, C* stepWork) {
    PlannedStep<C>(call, 0, work, src.data(), stepWork, n, 1, 1);
  });
  return true;
}

template std::unique_ptr<MixedRadixPlan<Complex64>> NewMixedRadixPlan<Complex64>(int64_t, std::span<const Complex64>);
template std::unique_ptr<MixedRadixPlan<Complex128>> NewMixedRadixPlan<Complex128>(int64_t,
                                                                                  std::span<const Complex128>);
template bool MixedRadixTransformPlanned<Complex64>(const MixedRadixPlan<Complex64>&, std::span<Complex64>,
                                                    std::span<const Complex64>, std::span<const Complex64>,
                                                    std::span<Complex64>, std::span<Complex64>, bool);
template bool MixedRadixTransformPlanned<Complex128>(const MixedRadixPlan<Complex128>&, std::span<Complex128>,
                                                     std::span<const Complex128>, std::span<const Complex128>,
                                                     std::span<Complex128>, std::span<Complex128>, bool);
template bool MixedRadixTransform<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                             std::span<const Complex64>, std::span<Complex64>, bool);
template bool MixedRadixTransform<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                              std::span<const Complex128>, std::span<Complex128>, bool);

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, ForwardMixedRadix, InverseMixedRadix,
                       (MixedRadixTransform<C>(dst, src, twiddle, scratch, kInverse)))

void InstallMixedRadixPlain() {
  InstallPlain<Complex64>();
  InstallPlain<Complex128>();
}

void InstallMixedRadixLeaves() {
  InstallLeaves<Complex64>();
  InstallLeaves<Complex128>();
}

}  // namespace quandra::fft
