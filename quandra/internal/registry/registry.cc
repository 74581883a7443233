/*
 * Holds the per-precision codelet tables and answers which kernel suits a size and CPU. Register
 * builds a changed copy of the current map and publishes it with one atomic store, while lookups
 * load that pointer once and walk a list already sorted by preference. The two global registries
 * are plain pointers, set by CreateRegistries and swapped temporarily by ScopedTestRegistries.
 */
#include "quandra/internal/registry/registry.h"

#include <algorithm>

namespace quandra::registry {
namespace {
CodeletRegistry<Complex64>* registry64 = nullptr;
CodeletRegistry<Complex128>* registry128 = nullptr;
}  // namespace

bool CPUSupports(const cpu::Features& f, SIMDLevel level) {
  if (f.ForceGeneric) return level == SIMDNone;
  switch (level) {
    case SIMDLevel::None: return true;
    case SIMDLevel::SSE2: return f.HasSSE2;
    case SIMDLevel::SSE3: return f.HasSSE3;
    case SIMDLevel::AVX2: return f.HasAVX2 && f.HasFMA;
    case SIMDLevel::AVX512: return f.HasAVX512;
    case SIMDLevel::NEON: return f.HasNEON;
  }
  return false;
}

// Keeps ownership of the map in maps_, so a reader still holding an older pointer never sees it
// freed.
template <class C>
const typename CodeletRegistry<C>::Map* CodeletRegistry<C>::Publish(Map map) {
  maps_.push_back(std::make_unique<const Map>(std::move(map)));
  return maps_.back().get();
}

template <class C>
void CodeletRegistry<C>::Register(const Entry& entry) {
  std::lock_guard lock(mu_);
  // A deque does not move its elements on push_back, so entry pointers in published lists stay
  // valid.
  entries_.push_back(entry);
  const Entry* stored = &entries_.back();
  const Map* current = codelets_.load(std::memory_order_acquire);
  Map next = current ? *current : Map{};  // list references shared, not copied
  auto list = std::make_shared<List>();
  // The list is copied before it changes, because the published map still shares the old one with
  // readers.
  if (auto it = next.find(entry.Size); it != next.end()) *list = *it->second;
  list->push_back(stored);
  // The new entry stands last before sorting, and a stable sort keeps it behind equals. With equal
  // priority 10, an AVX2 entry still moves ahead of a generic one, as rank is compared first.
  std::stable_sort(list->begin(), list->end(), [](const Entry* a, const Entry* b) {
    int ra = Rank(*a), rb = Rank(*b);
    if (ra != rb) return ra > rb;
    return a->Priority > b->Priority;
  });
  next[entry.Size] = std::move(list);
  // The release store pairs with the acquire loads, so a reader that sees the new pointer also
  // sees the finished map and entries.
  codelets_.store(Publish(std::move(next)), std::memory_order_release);
}

template <class C>
const typename CodeletRegistry<C>::List* CodeletRegistry<C>::ListOf(int size) const {
  const Map* map = codelets_.load(std::memory_order_acquire);
  if (!map) return nullptr;
  auto it = map->find(size);
  return it == map->end() ? nullptr : it->second.get();
}

template <class C>
const CodeletEntry<C>* CodeletRegistry<C>::Lookup(int size, const cpu::Features& features) const {
  const List* list = ListOf(size);
  if (!list) return nullptr;
  for (const Entry* e : *list) {
    // Hidden entries are skipped one by one, since a negative priority can precede usable entries
    // of lower rank.
    if (e->Priority < 0) continue;
    if (CPUSupports(features, e->SIMDLevel)) return e;
  }
  return nullptr;
}

template <class C>
const CodeletEntry<C>* CodeletRegistry<C>::LookupBySignature(int size, std::string_view signature) const {
  const List* list = ListOf(size);
  if (!list) return nullptr;
  for (const Entry* e : *list) {
    if (e->Priority >= 0 && e->Signature == signature) return e;
  }
  return nullptr;
}

template <class C>
typename CodeletRegistry<C>::List CodeletRegistry<C>::GetAllForSize(int size) const {
  const List* list = ListOf(size);
  return list ? *list : List{};
}

template <class C>
std::vector<int> CodeletRegistry<C>::Sizes() const {
  std::vector<int> out;
  if (const Map* map = codelets_.load(std::memory_order_acquire)) {
    for (const auto& [size, list] : *map) out.push_back(size);
  }
  return out;
}

template class CodeletRegistry<Complex64>;
template class CodeletRegistry<Complex128>;

CodeletRegistry<Complex64>* Registry64() { return registry64; }
CodeletRegistry<Complex128>* Registry128() { return registry128; }

void CreateRegistries() {
  // Created once and kept for the process.
  if (!registry64) registry64 = new CodeletRegistry<Complex64>();
  if (!registry128) registry128 = new CodeletRegistry<Complex128>();
}

ScopedTestRegistries::ScopedTestRegistries(Contents contents)
    : saved64_(registry64),
      saved128_(registry128),
      own64_(contents == Empty ? std::make_unique<CodeletRegistry<Complex64>>() : nullptr),
      own128_(contents == Empty ? std::make_unique<CodeletRegistry<Complex128>>() : nullptr) {
  // With Missing the owned pointers are null, so both globals become null.
  registry64 = own64_.get();
  registry128 = own128_.get();
}

ScopedTestRegistries::~ScopedTestRegistries() {
  // The globals are restored before the owned registries are destroyed, as members die after this
  // body.
  registry64 = saved64_;
  registry128 = saved128_;
}

}  // namespace quandra::registry
