/*
 * Carries the parameter changes, scratch buffers and sample count that go with one block of audio.
 * AddParameterChange collects changes into slots sized by the constructor, SortParameterChanges
 * puts them in time order, and ApplyParameterChange writes a single change to the registry.
 * Collecting and sorting share changeCount_, and only the slots below it hold current changes.
 * Neither step allocates, since the constructor also sizes the merge scratch.
 */
#include "korvan/pkg/framework/process/context.h"

#include <algorithm>

namespace korvan::framework::process {

double TransportInfo::GetSamplesPerBeat(double sampleRate) const noexcept {
  // Written as a negated comparison so that a NaN tempo also gives 0.
  if (!HasTempo || !(Tempo > 0)) return 0;
  // At a tempo of 120 and 48000 Hz this is 0.5 * 48000 = 24000 samples.
  return 60 / Tempo * sampleRate;
}

std::unique_ptr<MultiBusContext> NewMultiBusContext(Context* ctx, const bus::Configuration* config) {
  auto m = std::make_unique<MultiBusContext>();
  m->context = ctx;
  m->BusConfig = config;
  return m;
}

Context::Context(int32_t maxBlockSize, param::Registry* registry) : params_(registry) {
  // A negative size would turn into a huge count in the cast below.
  if (maxBlockSize < 0) maxBlockSize = 0;
  size_t n = static_cast<size_t>(maxBlockSize);
  workBuffer_.assign(n, 0.0f);
  tempBuffer_.assign(n, 0.0f);
  sampleIn_.reserve(maxScratchChannels);
  sampleOut_.reserve(maxScratchChannels);
  size_t capacity = static_cast<size_t>(std::clamp(maxBlockSize, minParameterChanges, maxParameterChanges));
  // Both arrays are resized, not just reserved, because slots are written by index, and they must
  // match because the sort merges from one into the other.
  paramChanges_.resize(capacity);
  sortScratch_.resize(capacity);
  eventScratch_.reserve(eventScratchCapacity);
  dispatchScratch_.reserve(eventScratchCapacity);
}

std::unique_ptr<Context> NewContext(int32_t maxBlockSize, param::Registry* registry) {
  return std::make_unique<Context>(maxBlockSize, registry);
}

void Context::SetNumSamples(int64_t n) noexcept {
  numSamples_ = n < 1 ? 0 : n;
  hasNumSamples_ = true;
}

int64_t Context::NumSamples() const noexcept {
  // A count that was set wins even when it is 0; otherwise the first input channel decides, then
  // the first output channel.
  if (hasNumSamples_) return numSamples_;
  if (!Input.empty() && !Input.front().empty()) return static_cast<int64_t>(Input.front().size());
  if (!Output.empty()) return static_cast<int64_t>(Output.front().size());
  return 0;
}

void Context::AddParameterChange(uint32_t id, double value, int64_t offset) noexcept {
  if (static_cast<size_t>(changeCount_) < paramChanges_.size()) {
    paramChanges_[static_cast<size_t>(changeCount_++)] = ParameterChange{id, value, offset};
    return;
  }
  // With all slots taken, the newest change for the same parameter is overwritten. If id 7 has
  // changes at offsets 0 and 10, a new one at 20 replaces the one at 10 and leaves the one at 0. A
  // parameter with no slot loses the change, which is counted as dropped.
  for (int32_t i = changeCount_ - 1; i >= 0; --i) {
    ParameterChange& c = paramChanges_[static_cast<size_t>(i)];
    if (c.ParamID == id) {
      c.Value = value;
      c.SampleOffset = offset;
      ++coalescedCount_;
      return;
    }
  }
  ++droppedCount_;
}

namespace {

// Runs of this length are sorted by insertion before merging.
constexpr size_t kInsertionRun = 16;

void InsertionSort(ParameterChange* a, size_t n) noexcept {
  for (size_t i = 1; i < n; ++i) {
    ParameterChange v = a[i];
    size_t j = i;
    // The strict comparison never moves a change past one with an equal offset, which keeps this
    // step stable.
    while (j > 0 && a[j - 1].SampleOffset > v.SampleOffset) {
      a[j] = a[j - 1];
      --j;
    }
    a[j] = v;
  }
}

}  // namespace

void Context::SortParameterChanges() noexcept {
  size_t n = static_cast<size_t>(changeCount_);
  if (n < 2) return;
  ParameterChange* src = paramChanges_.data();
  ParameterChange* dst = sortScratch_.data();
  for (size_t start = 0; start < n; start += kInsertionRun) {
    InsertionSort(src + start, std::min(kInsertionRun, n - start));
  }
  // Bottom-up merges, alternating between the slots and the scratch; taking
  // from the left run on ties keeps equal offsets in collection order.
  for (size_t width = kInsertionRun; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) dst[k++] = src[j].SampleOffset < src[i].SampleOffset ? src[j++] : src[i++];
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    std::swap(src, dst);
  }
  // An odd number of passes leaves the result in the scratch: 20 changes take one pass and are
  // copied back, 40 take two and already lie in the slots.
  if (src != paramChanges_.data()) std::copy(src, src + n, paramChanges_.data());
}

void Context::ApplyParameterChange(const ParameterChange& change) const noexcept {
  if (params_ == nullptr) return;
  // An identifier that the registry does not know is ignored.
  if (param::Parameter* p = params_->Get(change.ParamID)) p->SetNormalized(change.Value);
}

void Context::Clear() noexcept {
  for (auto& channel : Output) std::fill(channel.begin(), channel.end(), 0.0f);
}

}  // namespace korvan::framework::process
