/*
 * Keeps the normalized control values of every program in one flat table, program by program, as
 * the bit patterns of doubles held in atomics, so a copy may overlap a write without a data race.
 * Select stores live values into the current table between two steps of its revision; Save copies
 * the table and repeats until the revision shows no overlapping write. Load leaves the current
 * table alone: it fills a fresh one and publishes it whole.
 */
#include "internal/programbank/programbank.h"

#include <bit>
#include <cstring>
#include <thread>

namespace programbank {

const base::Error errInvalidState = base::Error::New("invalid program bank state");

namespace {
constexpr uint8_t kMagic[4] = {'P', 'B', '0', '1'};
}  // namespace

std::unique_ptr<Bank::slotValues> Bank::NewTable() const {
  auto t = std::make_unique<slotValues>();
  const size_t n = static_cast<size_t>(count_) * controls_.size();
  t->values = std::make_unique<std::atomic<uint64_t>[]>(n);
  return t;
}

Bank::Bank(std::vector<korvan::framework::param::Parameter*> controls, int32_t count, const DefaultFunc& defaults)
    : controls_(std::move(controls)), count_(count < 0 ? 0 : count) {
  auto t = NewTable();
  const auto n = static_cast<int32_t>(controls_.size());
  for (int32_t p = 0; p < count_; ++p) {
    for (int32_t c = 0; c < n; ++c) {
      // Relaxed stores are enough here: the table is private until Publish.
      t->values[static_cast<size_t>(p * n + c)].store(std::bit_cast<uint64_t>(defaults(p, c)), std::memory_order_relaxed);
    }
  }
  slots_.Publish(std::move(t));
}

std::unique_ptr<Bank> New(std::vector<korvan::framework::param::Parameter*> controls, int32_t count,
                          const DefaultFunc& defaults) {
  return std::make_unique<Bank>(std::move(controls), count, defaults);
}

void Bank::BindSelector(korvan::framework::param::Parameter* selector) noexcept {
  selector_.store(selector, std::memory_order_release);
}

void Bank::Select(int32_t index) noexcept {
  if (index < 0 || index >= count_) return;
  // Recorded even when a bound selector overrides `previous` below, so the index is current if the
  // selector is unbound later.
  int64_t previous = active_.exchange(index, std::memory_order_acq_rel);
  if (auto* sel = selector_.load(std::memory_order_acquire)) {
    // The caller moves the selector only after Select: it still shows the
    // program being left.
    const double plain = sel->GetPlain();
    // The range test keeps the cast defined and is false for NaN. The fallback -1 matches no slot,
    // so nothing is stored but the new program is still loaded.
    previous = plain >= -2147483648.0 && plain < 2147483648.0 ? static_cast<int64_t>(plain) : -1;
  }
  // Loading the slot again would overwrite live edits that have not been stored yet.
  if (previous == index) return;
  const base::Retiring<slotValues>::Reader reader(slots_);
  slotValues* t = reader.Get();
  const size_t n = controls_.size();
  if (previous >= 0 && previous < count_) {
    t->revision.fetch_add(1, std::memory_order_acq_rel);
    for (size_t c = 0; c < n; ++c) {
      t->values[static_cast<size_t>(previous) * n + c].store(std::bit_cast<uint64_t>(controls_[c]->GetNormalized()),
                                                             std::memory_order_relaxed);
    }
    t->revision.fetch_add(1, std::memory_order_release);
  }
  for (size_t c = 0; c < n; ++c) {
    controls_[c]->SetNormalized(
        std::bit_cast<double>(t->values[static_cast<size_t>(index) * n + c].load(std::memory_order_relaxed)));
  }
}

base::Error Bank::Save(korvan::framework::state::Writer& w) const {
  const size_t n = static_cast<size_t>(count_) * controls_.size();
  std::vector<uint64_t> copy(n);
  const base::Retiring<slotValues>::Reader reader(slots_);
  for (;;) {
    const slotValues* t = reader.Get();
    const uint64_t before = t->revision.load(std::memory_order_acquire);
    if (before & 1) {
      std::this_thread::yield();
      continue;
    }
    for (size_t i = 0; i < n; ++i) copy[i] = t->values[i].load(std::memory_order_relaxed);
    // Keeps the relaxed value loads ahead of the second revision read; without it a write that
    // overlapped the copy could go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (t->revision.load(std::memory_order_relaxed) == before) break;
  }
  std::vector<uint8_t> block(4 + 8 * n);
  std::memcpy(block.data(), kMagic, 4);
  for (size_t i = 0; i < n; ++i) {
    // Shifting puts the low byte first whatever the host's byte order.
    for (int b = 0; b < 8; ++b) block[4 + 8 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(copy[i] >> (8 * b));
  }
  return w.Write(block);
}

base::Error Bank::Load(korvan::framework::state::Reader& r) {
  const size_t n = static_cast<size_t>(count_) * controls_.size();
  const size_t valid = 4 + 8 * n;
  // One byte more than a valid block, so that longer input is noticed: 3 programs of 7 controls
  // need 172 bytes, and reading 173 is refused below.
  std::vector<uint8_t> data(valid + 1);
  size_t have = 0;
  // A read may deliver only part of what was asked for; a count of zero marks the end.
  while (have < data.size()) {
    auto got = r.Read(std::span<uint8_t>(data).subspan(have));
    if (!got.ok()) return got.error();
    if (*got == 0) break;
    have += *got;
  }
  if (have == 0) return {};
  if (have != valid || std::memcmp(data.data(), kMagic, 4) != 0) return errInvalidState;
  auto t = NewTable();
  for (size_t i = 0; i < n; ++i) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(data[4 + 8 * i + static_cast<size_t>(b)]) << (8 * b);
    const double v = std::bit_cast<double>(bits);
    // The negated form also refuses NaN, which fails both comparisons. Nothing is published yet,
    // so returning here drops only the new table.
    if (!(v >= 0 && v <= 1)) return errInvalidState;
    t->values[i].store(bits, std::memory_order_relaxed);
  }
  slots_.Publish(std::move(t));
  return {};
}

}  // namespace programbank
