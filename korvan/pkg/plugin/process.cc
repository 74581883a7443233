// Processing setup and the block road: from the host's process call to the
// processor's ProcessAudio, run by run between sample-accurate changes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "internal/base/format.h"
#include "korvan/pkg/plugin/cbridge/host.h"
#include "korvan/pkg/plugin/component.h"

namespace korvan::plugin {

namespace cb = korvan::plugin::cbridge;

namespace {

// The context's scratch buffers follow the host's maximum block only up to
// this many samples: a host may announce any positive maximum, and nothing on
// the block road indexes the scratch by the block's length.
constexpr int32_t kMaxScratchBlock = 1 << 20;
// Reserved during setup, so up to this many note events per block are collected without allocating
// on the audio thread.
constexpr size_t kEventRoom = 1024;

// Errors of the audio thread, made before any block runs.
struct processErrors {
  base::Error nilData = base::Error::New("process: nil process data");
  base::Error noConfig = base::Error::New("process: processing not set up");
  base::Error sampleSize = base::Error::New("process: host requested an unsupported sample size");
};
// Made on first use and deliberately not destroyed, so the errors stay valid during shutdown. The
// componentImpl constructor calls this once, which keeps the construction and its allocations off
// the audio thread.
const processErrors& errs() {
  static const processErrors* e = new processErrors;
  return *e;
}

// Runs a function when the scope ends, a fault included.
template <class F>
struct scopeExit {
  // Runs inside a destructor, which is noexcept by default, so f must not throw: during a fault or
  // not, that would end the process.
  F f;
  ~scopeExit() { f(); }
};
template <class F>
scopeExit(F) -> scopeExit<F>;

}  // namespace

// One published context with the block road's scratch: everything that a
// block touches besides the host's memory lives here, so a block that still
// holds a superseded context never meets storage that setup rebuilt.
struct componentImpl::blockContext : process::Context {
  blockContext(int32_t maxBlock, param::Registry* reg) : process::Context(maxBlock, reg) {}

  // The full channel lists of the block wait in the block vectors while a run's slices, built in
  // the chunk vectors, take the place of Input and Output. The lists trade places by swap, which
  // moves storage and capacity without allocating.
  std::vector<std::span<float>> blockInput, blockOutput;
  std::vector<std::span<float>> chunkInput, chunkOutput;
  std::vector<process::BusBuffers> chunkInputBuses, chunkOutputBuses;
  std::vector<midi::Event> blockEvents, outputEvents;
  std::optional<bus::Info> noteOutputBus;
  // Targets for the host's out parameters, kept here and reused for each point and event instead
  // of being rebuilt.
  int32_t cSampleOffset = 0;
  double cValue = 0;
  abi::Event cEvent{};
};

// Looks up the optional interfaces used on the block road once, so a block tests a pointer instead
// of casting. The first context has no buses: a block that arrives before any setup finds a
// context but gets no audio channels.
componentImpl::componentImpl(std::unique_ptr<fw::Processor> p) : processor(std::move(p)) {
  (void)errs();
  hostCallObserver = dynamic_cast<fw::HostCallObserver*>(processor.get());
  automation_ = dynamic_cast<fw::AutomationParameterProcessor*>(processor.get());
  maxBlockSize = 8192;
  publishContext(newProcessContext(false));
}

componentImpl::~componentImpl() = default;

namespace {
// Builds one view per bus with its channels still empty and adds the channel counts to `channels`,
// which the caller uses to size the span lists. A negative count adds nothing.
std::vector<process::BusBuffers> busBufferViews(const bus::Configuration& config, int32_t direction, size_t& channels) {
  std::vector<process::BusBuffers> views;
  const int32_t n = config.GetBusCount(bus::MediaTypeAudio, direction);
  for (int32_t i = 0; i < n; ++i) {
    auto info = config.GetBusInfo(bus::MediaTypeAudio, direction, i);
    if (!info) continue;
    channels += static_cast<size_t>(std::max(info->ChannelCount, 0));
    views.push_back(process::BusBuffers{{}, *info});
  }
  return views;
}
}  // namespace

// Does the allocating for the block road ahead of time, on the caller's thread. It reads
// maxBlockSize, busConfig and the processor, so these must be up to date before the call; the
// result isn't visible to blocks until it is published.
std::unique_ptr<componentImpl::blockContext> componentImpl::newProcessContext(bool withBuses) {
  const int32_t n = std::clamp(maxBlockSize, 0, kMaxScratchBlock);
  auto ctx = std::make_unique<blockContext>(n, processor->GetParameters());
  // Parameter-change room follows the host's maximum, not the scratch cap.
  if (maxBlockSize > kMaxScratchBlock) {
    // Capacity is clamped to 16384 either way; nothing to adjust.
  }
  ctx->Events().Input().Reserve(kEventRoom);
  ctx->blockEvents.reserve(kEventRoom);
  ctx->outputEvents.reserve(midi::defaultQueueCapacity);
  if (withBuses && busConfig != nullptr) {
    ctx->Buses = process::NewMultiBusContext(ctx.get(), busConfig);
    size_t ins = 0, outs = 0;
    ctx->Buses->InputBuses = busBufferViews(*busConfig, bus::DirectionInput, ins);
    ctx->Buses->OutputBuses = busBufferViews(*busConfig, bus::DirectionOutput, outs);
    // The three vectors of a direction get the same capacity because swaps pass their storage
    // around. A stereo and a mono input bus, for example, reserve three spans in each.
    for (auto* v : {&ctx->Input, &ctx->blockInput, &ctx->chunkInput}) v->reserve(ins);
    for (auto* v : {&ctx->Output, &ctx->blockOutput, &ctx->chunkOutput}) v->reserve(outs);
    // The copies give the chunk lists as many entries as the bus lists; sliceBusBuffers fills
    // existing entries and adds none.
    ctx->chunkInputBuses = ctx->Buses->InputBuses;
    ctx->chunkOutputBuses = ctx->Buses->OutputBuses;
    ctx->noteOutputBus = busConfig->GetBusInfo(bus::MediaTypeEvent, bus::DirectionOutput, 0);
    if (ctx->noteOutputBus) {
      size_t capacity = midi::defaultQueueCapacity;
      if (auto* p = dynamic_cast<fw::OutputEventCapacityProvider*>(processor.get())) {
        // A processor may ask for its own room for output events, but gets at least 128. Without
        // the interface the default queue capacity stands.
        capacity = static_cast<size_t>(std::max(p->OutputEventCapacity(maxBlockSize), 128));
        ctx->ReserveOutputEvents(capacity);
      }
      ctx->outputEvents.reserve(capacity);
    }
  }
  return ctx;
}

void componentImpl::publishContext(std::unique_ptr<blockContext> ctx) { contexts_.Publish(std::move(ctx)); }

process::Context* componentImpl::currentContext() const { return contexts_.Current(); }

// Takes the host's rate and block size, initialises the processor and then replaces the context,
// all under mu. The new context is built completely before it is published, so a block sees either
// the old one or the finished new one. After an error the old context stays, although the rate and
// the maximum block are already stored.
base::Error componentImpl::SetupProcessing(const vst3::ProcessSetup* setup) {
  if (setup == nullptr) return base::Error::New("setup processing: nil process setup");
  std::lock_guard lock(mu);
  observe("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode,
          setup->SymbolicSampleSize, setup->SampleRate);
  // The double travels as its bit pattern in an atomic integer, so the audio thread can read it
  // without taking the lock.
  sampleRateBits.store(std::bit_cast<uint64_t>(setup->SampleRate), std::memory_order_release);
  // Zero or a negative maximum carries no information, so the previous one is kept: 0 after the
  // initial 8192 still initialises with 8192.
  if (setup->MaxSamplesPerBlock > 0) maxBlockSize = setup->MaxSamplesPerBlock;
  if (base::Error err = processor->Initialize(setup->SampleRate, maxBlockSize)) {
    return base::Errorf("setup processing: initialize processor: %w", err);
  }
  // The bus configuration is asked for only if none is held yet, so a repeated setup goes on with
  // the same object.
  if (busConfig == nullptr) busConfig = processor->GetBuses();
  std::unique_ptr<blockContext> ctx;
  try {
    ctx = newProcessContext(true);
  } catch (const std::bad_alloc&) {
    // The old context stays published.
    return base::Error::New("setup processing: out of memory");
  }
  publishContext(std::move(ctx));
  return {};
}

// The processor is asked first and can refuse; its error leaves both the flag and the selection
// word as they were.
base::Error componentImpl::SetProcessing(bool on) {
  observe("IAudioProcessor.setProcessing", on ? 1 : 0);
  if (auto* ps = dynamic_cast<fw::ProcessingStateProcessor*>(processor.get())) {
    if (base::Error err = ps->SetProcessing(on)) return err;
  }
  if (on) {
    // The bit goes up before the processing flag and comes down after it, so blocks are admitted
    // only while the word says that processing is on. In the other order a program pick could be
    // applied on the caller's thread while a block is already running.
    if (programs) programs->selection.fetch_or(kProcessingBit, std::memory_order_seq_cst);
    processing.store(true, std::memory_order_seq_cst);
  } else {
    processing.store(false, std::memory_order_seq_cst);
    // Masking clears the processing bit but keeps what lies within kPendingMask, so a parked pick
    // isn't wiped by the switch.
    if (programs) programs->selection.fetch_and(kPendingMask, std::memory_order_seq_cst);
  }
  return {};
}

// Runs one block. It gathers transport, buffers, events and parameter changes into the context,
// then hands the processor either the whole block or, when there are changes, one run per stretch
// between them. With processing off it answers success and leaves the host's buffers untouched.
base::Error componentImpl::Process(abi::ProcessData* data) {
  if (data == nullptr) return errs().nilData;
  if (!processing.load(std::memory_order_acquire)) return {};
  // The reader holds the context for the whole call, so a setup that publishes a new one meanwhile
  // can't take this one's storage away.
  const base::Retiring<blockContext>::Reader block(contexts_);
  blockContext* ctx = block.Get();
  if (ctx == nullptr) return errs().noConfig;
  observe("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
  if (data->symbolicSampleSize != abi::kSample32) return errs().sampleSize;

  prepareProcessContext(*ctx);
  // A negative count from the host becomes 0, which the size conversions further down rely on.
  ctx->SetNumSamples(std::max<int64_t>(data->numSamples, 0));
  updateTransport(*ctx, data->processContext);
  mapAudioBuffers(*ctx, *data);
  collectInputEvents(*ctx, data->inputEvents);
  collectParameterChanges(*ctx, data->inputParameterChanges);
  // Comes after the host's changes, since a parked program pick is weighed against them, and
  // before the check below, since it can itself add a change to an otherwise plain block.
  if (programs) programs->applyPending(ctx->GetParameterChanges());
  if (ctx->HasParameterChanges()) {
    // The host delivers changes queue by queue, one parameter after another. The walk needs them
    // by offset, with equal offsets side by side.
    ctx->SortParameterChanges();
    processSampleAccurate(*ctx, data->outputEvents);
  } else {
    publishInputEvents(*ctx, 0, ctx->NumSamples());
    processor->ProcessAudio(*ctx);
    sendOutputNotes(*ctx, data->outputEvents, 0);
  }
  return {};
}

void componentImpl::prepareProcessContext(blockContext& ctx) {
  // Read for every block instead of fixed in the context, so a rate stored by a setup that then
  // failed is still the one reported.
  ctx.SampleRate = std::bit_cast<double>(sampleRateBits.load(std::memory_order_acquire));
  ctx.ResetParameterChanges();
  ctx.ClearAllEvents();
  ctx.Input.clear();
  ctx.Output.clear();
  if (ctx.Buses) {
    // The spans still point to the previous block's host memory, which may be gone by now. A bus
    // that isn't mapped again must show no channels.
    for (auto& b : ctx.Buses->InputBuses) b.Channels = {};
    for (auto& b : ctx.Buses->OutputBuses) b.Channels = {};
  }
}

// Starts from defaults, so nothing lingers from the previous block or from a block without a host
// context. An optional field is copied only if its state bit is set; the assignments inside the
// conditions store that bit as the Has flag at the same time.
void updateTransport(process::Context& ctx, const abi::ProcessContext* host) {
  process::TransportInfo& t = ctx.Transport;
  t = process::TransportInfo{};
  if (host == nullptr) return;
  const uint32_t s = host->state;
  t.IsPlaying = (s & abi::kPlaying) != 0;
  t.IsRecording = (s & abi::kRecording) != 0;
  t.IsCycling = (s & abi::kCycleActive) != 0;
  if ((t.HasTempo = (s & abi::kTempoValid) != 0)) t.Tempo = host->tempo;
  if ((t.HasTimeSignature = (s & abi::kTimeSigValid) != 0)) {
    t.TimeSigNumerator = host->timeSigNumerator;
    t.TimeSigDenominator = host->timeSigDenominator;
  }
  if ((t.HasMusicalTime = (s & abi::kProjectTimeMusicValid) != 0)) t.ProjectTimeMusic = host->projectTimeMusic;
  if ((t.HasBarPosition = (s & abi::kBarPositionValid) != 0)) t.BarPositionMusic = host->barPositionMusic;
  if ((t.HasCycle = (s & abi::kCycleValid) != 0)) {
    t.CycleStartMusic = host->cycleStartMusic;
    t.CycleEndMusic = host->cycleEndMusic;
  }
  if ((t.HasContinuousTime = (s & abi::kContTimeValid) != 0)) t.ContinuousTimeSamples = host->continousTimeSamples;
  if ((s & abi::kClockValid) != 0) t.SamplesToNextClock = host->samplesToNextClock;
  // Copied without a test, as the format defines no validity bit for the sample position.
  t.ProjectTimeSamples = host->projectTimeSamples;
}

namespace {
// Views of n samples over every channel of each active bus that the host
// supplied completely, in place over the host's memory.
void appendAudioBuffers(std::vector<std::span<float>>& list, std::vector<process::BusBuffers>& views,
                        const abi::AudioBusBuffers* host, int32_t numHost, size_t n) {
  // Both sides must know a bus: a negative host count is taken as 0, and host buses beyond the
  // configuration are ignored.
  const size_t buses = std::min(static_cast<size_t>(std::max(numHost, 0)), views.size());
  for (size_t i = 0; i < buses; ++i) {
    const bus::Info& info = views[i].BusInfo;
    if (!info.Active()) continue;
    // A bus with a different channel count than configured is left out whole and keeps an empty
    // channel list, so the processor isn't given a layout it doesn't expect.
    if (host[i].numChannels != info.ChannelCount) continue;
    float** ptrs = cb::getChannelBuffers32(&host[i]);
    if (ptrs == nullptr) continue;
    const size_t begin = list.size();
    for (int32_t j = 0; j < host[i].numChannels; ++j) {
      if (ptrs[j] == nullptr) continue;
      // Growing would allocate, and it would also move the spans that the Channels of earlier
      // buses already point into.
      if (list.size() == list.capacity()) break;  // never grows on the audio thread
      list.emplace_back(ptrs[j], n);
    }
    const size_t got = list.size() - begin;
    if (got == static_cast<size_t>(info.ChannelCount)) {
      views[i].Channels = std::span<std::span<float>>(list.data() + begin, got);
    } else {
      // Takes a partly supplied bus back out. If one pointer of a stereo bus is null, got is 1
      // instead of 2, and that one span is removed again.
      list.resize(begin);
    }
  }
}

// Cuts the channels of each bus down to start..end. The spans go into `channels`, and the bus
// views point into its storage, so it must not grow here; swapping the vector afterwards is
// harmless because a swap leaves the elements where they are.
void sliceBusBuffers(std::vector<process::BusBuffers>& dst, const std::vector<process::BusBuffers>& src,
                     std::vector<std::span<float>>& channels, int64_t start, int64_t end) {
  for (size_t i = 0; i < src.size() && i < dst.size(); ++i) {
    const size_t begin = channels.size();
    for (const auto& ch : src[i].Channels) {
      const auto len = static_cast<int64_t>(ch.size());
      if (len <= start || channels.size() == channels.capacity()) continue;
      // For the run 100 to 256 of a 256-sample block this is subspan(100, 156); a channel shorter
      // than end is cut at its own length.
      channels.push_back(ch.subspan(static_cast<size_t>(start), static_cast<size_t>(std::min(len, end) - start)));
    }
    dst[i].Channels = std::span<std::span<float>>(channels.data() + begin, channels.size() - begin);
  }
}
}  // namespace

void componentImpl::mapAudioBuffers(blockContext& ctx, const abi::ProcessData& data) {
  // Until a setup has succeeded there are no buses, and the processor runs with empty channel
  // lists.
  if (!ctx.Buses) return;
  const auto n = static_cast<size_t>(ctx.NumSamples());
  if (data.numInputs > 0 && data.inputs != nullptr) {
    appendAudioBuffers(ctx.Input, ctx.Buses->InputBuses, data.inputs, data.numInputs, n);
  }
  if (data.numOutputs > 0 && data.outputs != nullptr) {
    appendAudioBuffers(ctx.Output, ctx.Buses->OutputBuses, data.outputs, data.numOutputs, n);
  }
}

void componentImpl::collectParameterChanges(blockContext& ctx, abi::IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32_t queues = cb::getParameterChangeCount(changes);
  for (int32_t i = 0; i < queues; ++i) {
    abi::IParamValueQueue* q = cb::getParameterData(changes, i);
    if (q == nullptr) continue;
    const uint32_t id = cb::getParameterId(q);
    const int32_t points = cb::getPointCount(q);
    for (int32_t j = 0; j < points; ++j) {
      // A point that the host fails to deliver is skipped, since the two targets may still hold
      // the previous point's values.
      if (cb::getPoint(q, j, &ctx.cSampleOffset, &ctx.cValue) != abi::kResultOk) continue;
      ctx.AddParameterChange(id, ctx.cValue, ctx.cSampleOffset);
    }
  }
}

// Scales 0..1 to 0..127 with rounding. NaN fails both comparisons and ends as 0, so it never
// reaches the integer cast, where it would be undefined.
uint8_t velocityToMIDI(float velocity) {
  const double x = std::round(static_cast<double>(velocity) * 127.0);
  if (x > 127) return 127;
  if (x > 0) return static_cast<uint8_t>(x);
  return 0;
}

// Fills out for note-on and note-off and answers false for other types. As out is reset first, a
// declined event leaves just its offset there. Channel and pitch keep their low eight bits, so
// channel 258 becomes 2.
bool convertEvent(const abi::Event& in, midi::Event& out) {
  out = midi::Event{};
  out.Offset = in.sampleOffset;
  // Note-on and note-off records carry the same three fields.
  auto note = [&out](midi::EventType type, const auto& n) {
    out.Type = type;
    out.Channel = static_cast<uint8_t>(n.channel);
    out.Data1 = static_cast<uint8_t>(n.pitch);
    out.Data2 = velocityToMIDI(n.velocity);
    return true;
  };
  if (in.type == abi::kNoteOnEvent) return note(midi::EventTypeNoteOn, in.noteOn);
  if (in.type == abi::kNoteOffEvent) return note(midi::EventTypeNoteOff, in.noteOff);
  return false;
}

// Reads the host's list once per block and keeps the offsets relative to the block;
// publishInputEvents later deals the events out to the runs.
void componentImpl::collectInputEvents(blockContext& ctx, abi::IEventList* list) {
  ctx.blockEvents.clear();
  if (list == nullptr) return;
  const int32_t count = cb::getEventCount(list);
  midi::Event e;
  for (int32_t i = 0; i < count; ++i) {
    if (cb::getEvent(list, i, &ctx.cEvent) != abi::kResultOk) continue;
    if (convertEvent(ctx.cEvent, e)) ctx.blockEvents.push_back(e);
  }
}

void componentImpl::publishInputEvents(blockContext& ctx, int64_t start, int64_t end) {
  ctx.ClearInputEvents();
  for (const midi::Event& e : ctx.blockEvents) {
    // The range is half open, so an event on a boundary belongs to one run: offset 100 is skipped
    // by the run 0 to 100 and reaches the run 100 to 256 as offset 0.
    if (e.Offset >= start && e.Offset < end) ctx.AddInputEvent(e.ShiftOffset(static_cast<int32_t>(start)));
  }
}

// Walks the sorted changes, rendering up to each offset before applying the changes found there.
// With changes at 100, 100 and 300 in a block of 256, it runs 0 to 100, applies two, runs 100 to
// 256 and applies the last.
void componentImpl::processSampleAccurate(blockContext& ctx, abi::IEventList* out) {
  const int64_t n = ctx.NumSamples();
  // The block's full channel lists stay aside while runs take their place,
  // and come back on every way out, a fault in a run included.
  ctx.blockInput.swap(ctx.Input);
  ctx.blockOutput.swap(ctx.Output);
  scopeExit restore{[&ctx] {
    ctx.Input.swap(ctx.blockInput);
    ctx.Output.swap(ctx.blockOutput);
  }};
  const std::span<const process::ParameterChange> changes = ctx.GetParameterChanges();
  int64_t last = 0;
  size_t i = 0;
  while (i < changes.size()) {
    // Offsets past the end are held to n, and one at or before `last` renders nothing, so such
    // changes are still applied but cause no empty or backward run.
    const int64_t a = std::min(changes[i].SampleOffset, n);
    if (last < a) {
      processChunk(ctx, ctx.blockInput, ctx.blockOutput, last, a, out);
      last = a;
    }
    size_t j = i + 1;
    while (j < changes.size() && changes[j].SampleOffset == changes[i].SampleOffset) ++j;
    for (size_t k = i; k < j; ++k) {
      observe("IAudioProcessor.process.parameter", changes[k].ParamID, changes[k].SampleOffset, 0, changes[k].Value);
    }
    applyParameterChanges(ctx, changes.subspan(i, j - i));
    i = j;
  }
  // The stretch after the last change. In a block of zero samples neither this nor the loop
  // renders, so its changes are applied without a ProcessAudio call.
  if (last < n) processChunk(ctx, ctx.blockInput, ctx.blockOutput, last, n, out);
}

// Applies the changes that share an offset, program selections first. A parameter changed at the
// same offset as a program thus keeps its own value over whatever the program set. Program changes
// aren't passed on as ordinary parameter changes.
void componentImpl::applyParameterChanges(blockContext& ctx, std::span<const process::ParameterChange> group) {
  const uint32_t programID = programs ? programs->list.ParameterID : 0;
  if (programs) {
    for (const auto& c : group) {
      if (c.ParamID != programID) continue;
      auto [index, ok] = programs->index(c.Value);
      if (ok) programs->applyIndex(index);
    }
  }
  param::Registry* reg = automation_ != nullptr ? processor->GetParameters() : nullptr;
  for (const auto& c : group) {
    if (programs && c.ParamID == programID) continue;
    ctx.ApplyParameterChange(c);
    // The processor hears of a change only if the value is finite and the ID is registered, and it
    // gets the clamped value: 1.7 arrives as 1.0.
    if (automation_ != nullptr && std::isfinite(c.Value) && reg != nullptr && reg->Get(c.ParamID) != nullptr) {
      automation_->AutomationParameterChanged(c.ParamID, std::clamp(c.Value, 0.0, 1.0));
    }
  }
}

// Makes the run look like a block of its own: sample count, channels, input events and transport
// are cut or moved to start..end, and the context is put back afterwards. Event offsets that the
// processor sees and writes therefore count from the start of the run.
void componentImpl::processChunk(blockContext& ctx, std::span<const std::span<float>> input,
                                 std::span<const std::span<float>> output, int64_t start, int64_t end,
                                 abi::IEventList* out) {
  const int64_t full = ctx.NumSamples();
  ctx.SetNumSamples(std::max<int64_t>(end - start, 0));
  const bool withBuses = ctx.Buses != nullptr;
  ctx.chunkInput.clear();
  ctx.chunkOutput.clear();
  if (withBuses) {
    sliceBusBuffers(ctx.chunkInputBuses, ctx.Buses->InputBuses, ctx.chunkInput, start, end);
    sliceBusBuffers(ctx.chunkOutputBuses, ctx.Buses->OutputBuses, ctx.chunkOutput, start, end);
    // Swapped in rather than copied, so the full views wait in the chunk lists without an
    // allocation until the scope ends.
    ctx.Buses->InputBuses.swap(ctx.chunkInputBuses);
    ctx.Buses->OutputBuses.swap(ctx.chunkOutputBuses);
  } else {
    auto slice = [&](std::span<const std::span<float>> from, std::vector<std::span<float>>& to) {
      for (const auto& ch : from) {
        const auto len = static_cast<int64_t>(ch.size());
        if (len <= start || to.size() == to.capacity()) continue;
        to.push_back(ch.subspan(static_cast<size_t>(start), static_cast<size_t>(std::min(len, end) - start)));
      }
    };
    slice(input, ctx.chunkInput);
    slice(output, ctx.chunkOutput);
  }
  ctx.Input.swap(ctx.chunkInput);
  ctx.Output.swap(ctx.chunkOutput);
  publishInputEvents(ctx, start, end);

  const process::TransportInfo saved = ctx.Transport;
  bool shifted = false;
  // A stopped transport doesn't advance within a block, and the first run already has the right
  // position.
  if (start > 0 && ctx.Transport.IsPlaying) {
    shifted = true;
    process::TransportInfo& t = ctx.Transport;
    t.ProjectTimeSamples += start;
    if (t.HasContinuousTime) t.ContinuousTimeSamples += start;
    // Samples per beat: 60 / 120 * 48000 = 24000, so a run that starts at 12000 adds 0.5 beats.
    // Without a positive tempo the musical position stays as the host gave it.
    const double samplesPerBeat = t.HasTempo && t.Tempo > 0 ? 60.0 / t.Tempo * ctx.SampleRate : 0.0;
    if (t.HasMusicalTime && samplesPerBeat > 0) t.ProjectTimeMusic += static_cast<double>(start) / samplesPerBeat;
  }
  // Declared before the processor runs, so a fault undoes the swaps too. It fires after
  // sendOutputNotes, which still needs the run's own sample count.
  scopeExit restore{[&] {
    if (shifted) ctx.Transport = saved;
    ctx.Input.swap(ctx.chunkInput);
    ctx.Output.swap(ctx.chunkOutput);
    if (withBuses) {
      ctx.Buses->InputBuses.swap(ctx.chunkInputBuses);
      ctx.Buses->OutputBuses.swap(ctx.chunkOutputBuses);
    }
    ctx.SetNumSamples(std::max<int64_t>(full, 0));
  }};
  processor->ProcessAudio(ctx);
  sendOutputNotes(ctx, out, start);
}

// Passes the notes that the processor queued in this run to the host, provided that the host gave
// a list and the first event output bus is active.
void componentImpl::sendOutputNotes(blockContext& ctx, abi::IEventList* list, int64_t start) {
  if (list == nullptr || !ctx.noteOutputBus || !ctx.noteOutputBus->Active()) return;
  ctx.outputEvents.clear();
  ctx.AppendOutputEvents(ctx.outputEvents);
  const int64_t runLength = ctx.NumSamples();
  for (const midi::Event& e : ctx.outputEvents) {
    // Offsets count from the start of the run; one outside it is dropped, and `start` turns the
    // rest into block offsets: 10 in a run from 100 is sent as 110.
    if (e.Offset < 0 || e.Offset >= runLength) continue;
    // Data values of 128 or more don't fit MIDI's seven bits, so such an event is dropped rather
    // than masked into a different note.
    if (e.Type <= midi::EventTypePolyPressure && e.Data1 >= 128) continue;
    if (e.Type <= midi::EventTypeNoteOn && e.Data2 >= 128) continue;
    if (e.Channel > 15) continue;
    if (e.Type != midi::EventTypeNoteOff && e.Type != midi::EventTypeNoteOn) continue;
    cb::addOutputNote(list, static_cast<int32_t>(start + e.Offset), e.Channel, e.Data1, e.Data2,
                      e.Type == midi::EventTypeNoteOn);
  }
  ctx.outputEvents.clear();
  // Empties the context's queue as well, otherwise the next run of this block would send the same
  // notes again.
  ctx.ClearOutputEvents();
}

}  // namespace korvan::plugin
