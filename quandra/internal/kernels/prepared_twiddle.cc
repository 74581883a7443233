/*
 * Computes the twiddle factors and the input-order tables that the radix-4 and radix-8 pass
 * kernels read, and keeps shared copies until the process ends. A limit function splits a size
 * into the part covered by full radix stages and a closing pass of radix 2 or 4, and both the
 * factor tables and the permutations follow that split. Group tables live in slots indexed by log2
 * n and are built on first request. Prepared twiddle tables are cached by size, direction and
 * signature, and lookups of either kind take no lock once the table is published.
 */
#include "quandra/internal/kernels/prepared_twiddle.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "quandra/internal/asm/amd64/pass_kernels.h"
#include "quandra/internal/math/math.h"
#include "quandra/internal/memory/aligned.h"

namespace quandra::kernels {
namespace {

// The callers index 17-slot arrays with log2 n after this test or a limit test built on it, so the
// range check also keeps that index in bounds.
bool PowerOf2In(int64_t n, int64_t lo, int64_t hi) { return math::IsPowerOf2(n) && n >= lo && n <= hi; }

// Computes e^(sign·2πi·e/n) in double and converts only the result, so a Complex64 table gets
// correctly scaled angles and one final narrowing. Reducing e first keeps the angle within one
// turn.
template <class C>
C Factor(int64_t e, int64_t n, double sign) {
  e %= n;
  double theta = (static_cast<double>(e) * (sign * 2.0 * M_PI)) / static_cast<double>(n);
  return C{static_cast<Real<C>>(std::cos(theta)), static_cast<Real<C>>(std::sin(theta))};
}

// Clears the n + radix entries, then writes the factors of each full
// radix stage up to limit: for stage m, the rows d = 1 .. radix-1 of
// e^(±2πi·d·j·stride/n), j < m. Returns where the next table starts.
template <class C>
size_t FillStages(std::span<C> dst, int n, int64_t radix, int64_t limit, double s) {
  // The caller must have checked that dst holds n + radix entries.
  std::fill_n(dst.data(), n + radix, C{0, 0});
  size_t o = 0;
  // The stage m = 1 is skipped because its only column, j = 0, would give factors of 1; row d = 0
  // is left out for the same reason. For n = 64 and radix 4 the stages m = 4 and m = 16 write 12 +
  // 48 entries, so 60 is returned.
  for (int64_t m = radix; radix * m <= limit; m *= radix) {
    const int64_t stride = n / (radix * m);
    for (int64_t d = 1; d < radix; ++d) {
      for (int64_t j = 0; j < m; ++j) dst[o + j] = Factor<C>(d * j * stride, n, s);
      o += m;
    }
  }
  return o;
}

// Leaves dst untouched when n is outside the family or dst has fewer than n + 4 entries. The
// unused entries after the last factor stay zero.
template <class C>
void PrepareRadix4(int n, bool inverse, std::span<C> dst) {
  const int64_t limit = radix4AVX2Limit(n);
  if (limit == 0 || dst.size() < static_cast<size_t>(n) + 4) return;
  const double s = inverse ? 1.0 : -1.0;
  const size_t o = FillStages(dst, n, 4, limit, s);
  if (limit == n) return;
  // An odd power of two closes with one radix-2 pass over n/2 pairs, which needs the factors j/n.
  // For n = 128 these 64 entries start at offset 60.
  for (int64_t j = 0; j < n / 2; ++j) dst[o + j] = Factor<C>(j, n, s);
}

// Same contract as PrepareRadix4, with n + 8 entries. With n = 256 the limit is 64 and the tail 4:
// the stage m = 8 writes 56 entries and the tail three rows of 64, so 248 are used.
template <class C>
void PrepareRadix8(int n, bool inverse, std::span<C> dst) {
  int64_t limit = 0;
  int tail = 0;
  if (!radix8Limit(n, limit, tail) || dst.size() < static_cast<size_t>(n) + 8) return;
  const double s = inverse ? 1.0 : -1.0;
  size_t o = FillStages(dst, n, 8, limit, s);
  const int64_t block = n / tail;
  // A tail of 1 writes nothing here, since the full stages already cover n.
  for (int64_t d = 1; d < tail; ++d) {
    for (int64_t j = 0; j < block; ++j) dst[o + j] = Factor<C>(d * j, n, s);
    o += block;
  }
}

// ---- Group-index tables ------------------------------------------------------

struct GroupIndexSlot {
  // A non-null idx is the sign that the slot is complete. It is stored after owners, so whoever
  // sees idx also sees owners.
  std::once_flag once;
  std::atomic<const std::vector<int32_t>*> idx{nullptr};
  std::atomic<const std::vector<int32_t>*> owners{nullptr};  // empty: not a permutation
};

// Indexed by log2 n, so the largest size, 65536 = 2^16, takes the last of the 17 slots.
GroupIndexSlot radix4GroupIndexTables[17];
GroupIndexSlot radix8GroupIndexTables[17];

// Keeps only the first source index of each group of radix entries. In a digit reversal the others
// follow at steps of n/radix: for n = 32 and radix 4 the first group is 0, 8, 16, 24, and the
// group table is 0, 2, 4, 6, 1, 3, 5, 7.
std::vector<int32_t>* BuildGroups(const math::Permutation& p, int64_t n, int radix) {
  if (static_cast<int64_t>(p.size()) != n) return nullptr;
  auto* groups = new std::vector<int32_t>(n / radix);  // kept for the process
  for (int64_t g = 0; g < n / radix; ++g) (*groups)[g] = static_cast<int32_t>(p[g * radix]);
  return groups;
}

// The inverse of a group table, kept for the process (empty when the
// table is not a permutation of 0 .. n/radix).
std::vector<int32_t>* BuildOwners(const std::vector<int32_t>& groups) {
  // For the group table 0, 2, 4, 6, 1, 3, 5, 7 the inverse is 0, 4, 1, 5, 2, 6, 3, 7: source 1
  // belongs to group 4.
  auto* owners = new std::vector<int32_t>(groups.size());
  if (!amd64::InvertPassGroups(groups.data(), groups.size(), owners->data())) owners->clear();
  return owners;
}

// Fills the slot on the first call and returns it either way, so a caller must still test the
// pointer it loads. n must already be a valid size for the radix.
GroupIndexSlot& Built(GroupIndexSlot& slot, int64_t n, int radix) {
  if (slot.idx.load(std::memory_order_acquire) != nullptr) return slot;
  // A build that returns early still counts as done, so a failed size is not tried again and its
  // tables stay empty.
  std::call_once(slot.once, [&] {
    base::Result<math::Permutation> p = math::Permutation{};
    if (radix == 4) {
      // The order has to match the pass structure: 64 = 4^3 uses plain digit reversal, while 128 =
      // 2·4^3 first splits into even and odd elements for its closing radix-2 pass.
      p = radix4AVX2Limit(n) == n ? math::ComputeDigitReversal(n, 4) : math::ComputeSplitThenDigitReversal(n, 4, 2);
    } else {
      int64_t limit = 0;
      int tail = 0;
      radix8Limit(n, limit, tail);
      p = tail == 1 ? math::ComputeDigitReversal(n, 8) : math::ComputeSplitThenDigitReversal(n, 8, tail);
    }
    // An allocation failure leaves the slot empty; the kernels then refuse.
    if (!p.ok()) return;
    const std::vector<int32_t>* groups = BuildGroups(*p, n, radix);
    if (groups == nullptr) return;
    // Must come before the store to idx, because the fast path above tests idx alone.
    slot.owners.store(BuildOwners(*groups), std::memory_order_release);
    slot.idx.store(groups, std::memory_order_release);
  });
  return slot;
}

std::span<const int32_t> Slot(GroupIndexSlot& slot, int64_t n, int radix) {
  const auto* t = Built(slot, n, radix).idx.load(std::memory_order_acquire);
  return t ? std::span<const int32_t>(*t) : std::span<const int32_t>();
}

// An empty result means either that nothing was built or that the groups have no inverse.
std::span<const int32_t> OwnerSlot(GroupIndexSlot& slot, int64_t n, int radix) {
  const auto* t = Built(slot, n, radix).owners.load(std::memory_order_acquire);
  return t ? std::span<const int32_t>(*t) : std::span<const int32_t>();
}

// ---- Prepared-twiddle cache --------------------------------------------------

template <class C>
struct preparedTwiddleEntry {
  // Points into backing, so both live in one entry that is held by pointer and never moved.
  std::span<const C> data;
  memory::AlignedBuffer<C> backing;
};

// Copy-on-write map: readers load the published map without a lock; a
// writer builds its table outside the lock and inserts it unless another
// writer stored the key first. Published maps and entries are never freed.
template <class C>
class preparedTwiddleCache {
 public:
  using Key = std::tuple<int, bool, std::string>;  // size, inverse, signature
  using Map = std::map<Key, const preparedTwiddleEntry<C>*, std::less<>>;

  // Publishes an empty map at once, so Find can use the loaded pointer without a null test.
  preparedTwiddleCache() { map_.store(Keep(Map{}), std::memory_order_release); }

  // Returns the cached table, or builds, stores and returns it. An empty span stands for a missing
  // function, a size the codelet does not take, or a failed allocation, and none of these is
  // cached.
  std::span<const C> get(int n, bool inverse, std::string_view signature, registry::TwiddleSizeFunc twiddleSize,
                         registry::PrepareTwiddleFunc<C> prepare) {
    if (!twiddleSize || !prepare) return {};
    // The signature stands in for the two functions: a later call with the same key gets the
    // stored table even if it passes other functions.
    Key key{n, inverse, std::string(signature)};
    if (auto found = Find(key)) return found->data;
    const int size = twiddleSize(n);
    if (size < 1) return {};
    auto buffer = memory::AllocAligned<C>(size);
    if (!buffer.ok()) return {};
    // Runs without the lock, so two threads may build the same table at once; the one that comes
    // second to the lock drops its copy.
    prepare(n, inverse, buffer->span());
    auto entry = std::make_unique<preparedTwiddleEntry<C>>();
    entry->backing = std::move(buffer.value());
    // Taken after the move, from the buffer the entry now owns.
    entry->data = entry->backing.span();
    std::lock_guard lock(mu_);
    if (auto found = Find(key)) return found->data;  // the first stored table wins
    const Map* current = map_.load(std::memory_order_acquire);
    // Readers may be walking the current map, so the new key goes into a copy and the published
    // map is never changed.
    Map next = *current;
    entries_.push_back(std::move(entry));
    next.emplace(std::move(key), entries_.back().get());
    // The release store makes the finished table and map visible to a reader that loads the
    // pointer with acquire.
    map_.store(Keep(std::move(next)), std::memory_order_release);
    return entries_.back()->data;
  }

 private:
  const preparedTwiddleEntry<C>* Find(const Key& key) const {
    const Map* map = map_.load(std::memory_order_acquire);
    auto it = map->find(key);
    return it == map->end() ? nullptr : it->second;
  }
  // Keeps old maps as well, since a reader may still hold one. Called with mu_ held, or from the
  // constructor before the cache is shared.
  const Map* Keep(Map map) {
    maps_.push_back(std::make_unique<const Map>(std::move(map)));
    return maps_.back().get();
  }

  std::mutex mu_;
  std::atomic<const Map*> map_{nullptr};
  // Growth moves the unique_ptrs but not the maps, so published addresses stay valid.
  std::vector<std::unique_ptr<const Map>> maps_;
  std::deque<std::unique_ptr<preparedTwiddleEntry<C>>> entries_;
};

// One cache for each element type; the function-local static makes the first use safe from several
// threads.
template <class C>
preparedTwiddleCache<C>& CacheFor() {
  // Never destroyed: tables handed out stay valid until the process ends.
  static auto* cache = new preparedTwiddleCache<C>();
  return *cache;
}

}  // namespace

// Returns how much of n pure radix-4 stages cover, or 0 for a size outside the family: 64 gives
// 64, and 128 gives 64 with a radix-2 pass left over.
int radix4AVX2Limit(int64_t n) {
  if (!PowerOf2In(n, radix4AVX2MinSize, radix4AVX2MaxSize)) return 0;
  return static_cast<int>(math::Log2(n) % 2 == 0 ? n : n / 2);
}

// Splits n into a power of 8 and a tail: 512 gives 512 and 1, 1024 gives 512 and 2, 256 gives 64
// and 4. On false the outputs are not written.
bool radix8Limit(int64_t n, int64_t& limit, int& tail) {
  if (!PowerOf2In(n, radix8MinSize, radix8MaxSize)) return false;
  static constexpr int tails[3] = {1, 2, 4};
  tail = tails[math::Log2(n) % 3];
  limit = n / tail;
  return true;
}

// Must agree with the length PrepareRadix4 demands, or the preparation would return without
// writing. A result of 0 makes the cache refuse the size.
int twiddleSizeRadix4AVX2(int n) { return radix4AVX2Limit(n) != 0 ? n + 4 : 0; }
int twiddleSizeRadix4AVX2Complex128(int n) { return twiddleSizeRadix4AVX2(n); }
void prepareTwiddleRadix4AVX2(int n, bool inverse, std::span<Complex64> dst) { PrepareRadix4(n, inverse, dst); }
void prepareTwiddleRadix4AVX2Complex128(int n, bool inverse, std::span<Complex128> dst) {
  PrepareRadix4(n, inverse, dst);
}

int twiddleSizeRadix8(int n) { return PowerOf2In(n, radix8MinSize, radix8MaxSize) ? n + 8 : 0; }
void prepareTwiddleRadix8Complex64(int n, bool inverse, std::span<Complex64> dst) { PrepareRadix8(n, inverse, dst); }
void prepareTwiddleRadix8Complex128(int n, bool inverse, std::span<Complex128> dst) {
  PrepareRadix8(n, inverse, dst);
}

std::span<const int32_t> radix4GroupIndices(int64_t n) {
  // Sizes outside the family get no table (rather than another size's).
  if (radix4AVX2Limit(n) == 0) return {};
  return Slot(radix4GroupIndexTables[math::Log2(n)], n, 4);
}

std::span<const int32_t> radix8GroupIndices(int64_t n) {
  if (!PowerOf2In(n, radix8MinSize, radix8MaxSize)) return {};
  return Slot(radix8GroupIndexTables[math::Log2(n)], n, 8);
}

// Shares its slot with radix4GroupIndices, so whichever is called first builds both tables.
std::span<const int32_t> radix4GroupOwners(int64_t n) {
  if (radix4AVX2Limit(n) == 0) return {};
  return OwnerSlot(radix4GroupIndexTables[math::Log2(n)], n, 4);
}

std::span<const int32_t> radix8GroupOwners(int64_t n) {
  if (!PowerOf2In(n, radix8MinSize, radix8MaxSize)) return {};
  return OwnerSlot(radix8GroupIndexTables[math::Log2(n)], n, 8);
}

void WarmGroupIndices(int64_t n) {
  (void)radix4GroupIndices(n);
  (void)radix8GroupIndices(n);
}

// Doubling visits every power of two in the radix-8 range, so later calls for these sizes only
// load a pointer.
void BuildAllGroupIndices() {
  for (int64_t n = radix8MinSize; n <= radix8MaxSize; n *= 2) WarmGroupIndices(n);
}

template <class C>
std::span<const C> GetPreparedTwiddle(int n, bool inverse, std::string_view signature,
                                      registry::TwiddleSizeFunc twiddleSize, registry::PrepareTwiddleFunc<C> prepare) {
  return CacheFor<C>().get(n, inverse, signature, twiddleSize, prepare);
}

// The template's body is in this source file, so these instantiations are what other files link
// against.
template std::span<const Complex64> GetPreparedTwiddle<Complex64>(int, bool, std::string_view,
                                                                   registry::TwiddleSizeFunc,
                                                                   registry::PrepareTwiddleFunc<Complex64>);
template std::span<const Complex128> GetPreparedTwiddle<Complex128>(int, bool, std::string_view,
                                                                     registry::TwiddleSizeFunc,
                                                                     registry::PrepareTwiddleFunc<Complex128>);

std::span<const Complex64> GetPreparedTwiddle64(const registry::CodeletEntry<Complex64>& e, int n, bool inverse) {
  return GetPreparedTwiddle<Complex64>(n, inverse, e.Signature, e.TwiddleSize, e.PrepareTwiddle);
}
std::span<const Complex128> GetPreparedTwiddle128(const registry::CodeletEntry<Complex128>& e, int n,
                                                  bool inverse) {
  return GetPreparedTwiddle<Complex128>(n, inverse, e.Signature, e.TwiddleSize, e.PrepareTwiddle);
}

}  // namespace quandra::kernels
