/*
 * Builds a spatialiser for one of three editions and filters stereo blocks with a left and a right
 * ear response chosen by direction. newProcessor sets up the parameters and the bank; Initialize
 * then loads the edition's measurement set, creates the filters and publishes them through
 * filtersReady, before which blocks come out silent. For each block, ProcessAudio compares the
 * selected direction and mode with those last applied and computes new kernels only when they
 * differ. Directions are in degrees for the legacy set and in radians for the current one, and so
 * is `position`.
 */
#include "plugins/spatial/aurelon/processor.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "internal/base/format.h"

namespace aurelon {

namespace param = korvan::framework::param;
namespace process = korvan::framework::process;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr const char* kInterpolationNames[] = {"Nearest", "Linear (2 Points)", "Linear (3 Points)"};

float Single(double v) { return static_cast<float>(v); }

void Silence(std::span<float> channel) { std::fill(channel.begin(), channel.end(), 0.0f); }

}  // namespace

// {90, 0} packs to 0x42B4000000000000, since 90 is 0x42B40000 as a float. {0, 0} packs to 0, the
// same word as no direction at all.
uint64_t packDirection(direction degrees) {
  return static_cast<uint64_t>(std::bit_cast<uint32_t>(degrees.azimuth)) << 32 |
         std::bit_cast<uint32_t>(degrees.polar);
}

direction unpackDirection(uint64_t word) {
  return {std::bit_cast<float>(static_cast<uint32_t>(word >> 32)), std::bit_cast<float>(static_cast<uint32_t>(word))};
}

namespace {

// The current edition's factory programs, normalised, in bank order: Azimuth,
// Polar, Radius, Interpolation, Display HRTFs, radiusDefined,
// interpolationDefined. "Left" and "Right" face 90 and 270 degrees (the
// measurement set's azimuth turns towards the left ear); all three
// interpolate between two points.
constexpr double kReleaseSlots[3][7] = {
    {0, 0, 0, 0.5, 0, 0, 1},     // "Front"
    {0.25, 0, 0, 0.5, 1, 0, 1},  // "Left", with the measurement directions shown
    {0.75, 0, 0, 0.5, 0, 0, 1},  // "Right"
};
constexpr int32_t kReleaseSlotControls = 7;

}  // namespace

// `control` counts in bank order: the registered controls, then radiusDefined, then
// interpolationDefined. The current edition has 5 + 2 = 7, so control 6 reads the last column.
// Anything outside the table gives 0.
double defaultSlotValue(edition e, int32_t program, int32_t control, int32_t controlCount) {
  if (e != releaseEdition || program < 0 || program > 2 || control < 0) return 0;
  // The last control of the bank is always interpolationDefined.
  if (control == controlCount - 1) return kReleaseSlots[program][kReleaseSlotControls - 1];
  return control < kReleaseSlotControls - 1 ? kReleaseSlots[program][control] : 0;
}

std::unique_ptr<processor> newProcessor(edition e) {
  std::unique_ptr<processor> p(new processor(e));
  // Both flags carry identifier 0, which is also azimuthID. That causes no clash because they go
  // into the bank only and are never added to params_.
  auto hidden = [](const char* name) { return param::New(0, name).ShortName(name).Range(0, 1).Build(); };
  p->radiusDefined = hidden("Radius initialized");
  p->interpolationDefined = hidden("Interpolation initialized");
  p->names = {"Init"};
  // The formatters keep this raw pointer. It stays valid because the processor owns the controls
  // that hold them, and returning the unique_ptr does not move the object.
  processor* self = p.get();
  auto value = [self](double v) { return self->formatValue(v); };
  p->controls.push_back(
      param::New(azimuthID, "Azimuth").ShortName("Azmth").Range(0, 360).Default(0).Unit("°").Formatter(value, {}).Build());
  p->controls.push_back(
      param::New(polarID, "Polar").ShortName("Polar").Range(0, 140).Default(0).Unit("°").Formatter(value, {}).Build());
  p->controls.push_back(param::New(radiusID, "Radius")
                            .ShortName("Rad")
                            .Range(1, 2)
                            .Default(1)
                            .Unit("m")
                            .Formatter([self](double v) { return self->formatRadius(v); }, {})
                            .Build());
  if (e == releaseEdition) {
    p->names = {"Front", "Left", "Right"};
    // Keeps the mode in step with the Interpolation default of 2. The flag has to be set as well,
    // or formatInterpolation would show a plain value of 1 as "0" instead of "Nearest".
    p->mode.store(twoPoints);
    p->interpolationDefined->SetNormalized(1);
    p->controls.push_back(param::New(interpolationID, "Interpolation")
                              .ShortName("Interpl")
                              .Range(1, 3)
                              .Default(2)
                              .Steps(2)
                              .AddFlags(param::IsList)
                              .Formatter([self](double v) { return self->formatInterpolation(v); }, {})
                              .Build());
    p->controls.push_back(param::New(displayID, "Display HRTFs").ShortName("HRTFs?").Range(0, 1).Default(0).Steps(1).Build());
  }
  std::vector<param::Parameter*> registered;
  for (auto& c : p->controls) registered.push_back(c.get());
  if (base::Error err = p->params_.Add(registered)) base::Panic(err.Text());

  std::vector<param::Parameter*> bankControls = registered;
  // The flags must come last and in this order, because defaultSlotValue takes the final control
  // to be interpolationDefined.
  bankControls.push_back(p->radiusDefined.get());
  bankControls.push_back(p->interpolationDefined.get());
  const auto count = static_cast<int32_t>(bankControls.size());
  p->bank = programbank::New(bankControls, static_cast<int32_t>(p->names.size()),
                             [e, count](int32_t program, int32_t control) {
                               return defaultSlotValue(e, program, control, count);
                             });
  return p;
}

base::Error processor::Initialize(double sampleRate, int32_t maxBlockSize) {
  // Written as a negated comparison so that NaN is refused together with zero and negative rates.
  if (!(sampleRate > 0) || std::isinf(sampleRate)) return base::Errorf("Aurelon: invalid sample rate %g", sampleRate);
  if (base::Error err = BaseProcessor::Initialize(sampleRate, maxBlockSize)) return err;
  Parameter* program = params_.Get(programID);
  bank->BindSelector(program);
  // Has to precede selectedPosition() below, which finds its camera slot through this pointer when
  // Polar is 0.
  programSelector.store(program, std::memory_order_release);
  // A repeated call refreshes the base class and the program selector but keeps the filters and
  // their kernels; no kernel here depends on the sample rate.
  if (filtersReady.load(std::memory_order_acquire)) return {};

  impulse kernel{};
  if (variant == releaseEdition) {
    const auto& loaded = originalDataset();
    if (!loaded.ok()) return loaded.error();
    set = *loaded;
    // Recording what the first kernel was made from lets the first block skip a rebuild unless
    // something has changed since.
    position = selectedPosition();
    appliedMode = mode.load();
    interpolate(*set, appliedMode, kernel, position);
  } else {
    const auto& loaded = originalLegacyDataset();
    if (!loaded.ok()) return loaded.error();
    set = *loaded;
    if (variant == oldEdition) {
      // No kernel is set here. legacyConfigured starts false, so the first block sets one if
      // legacyEdited is true by then.
      auto filter = newOverlapSave();
      if (!filter.ok()) return filter.error();
      legacyFilter = std::move(*filter);
      filtersReady.store(true, std::memory_order_release);
      return {};
    }
    kernel = set->measurements[0].response;
  }
  // Both convolvers first, then both installed: a failure leaves none.
  std::array<std::unique_ptr<convolver>, 2> built;
  for (size_t ear = 0; ear < 2; ++ear) {
    auto c = hollin::dsp::conv::NewPartitionedConvolution32WithKernelUpdates(kernel.ears[ear], partitionOrder,
                                                                             maximumPartitionOrder);
    if (!c.ok()) return c.error();
    built[ear] = std::move(*c);
  }
  filters = std::move(built);
  filtersReady.store(true, std::memory_order_release);
  return {};
}

base::Error processor::SetActive(bool active) {
  if (!active && filtersReady.load(std::memory_order_acquire)) {
    // Only the filters are reset. `position`, `appliedMode` and `legacyConfigured` stay, so the
    // next block will not set an unchanged kernel again and relies on the reset having left it in
    // place.
    if (legacyFilter) legacyFilter->reset();
    for (auto& f : filters) {
      if (f) f->Reset();
    }
  }
  return {};
}

int32_t processor::cameraSlot() const {
  if (Parameter* program = programSelector.load(std::memory_order_acquire)) {
    const double plain = program->GetPlain();
    // The range test comes before the cast and also turns NaN into -1. The cast truncates, so 2.9
    // selects slot 2 and -0.5 selects slot 0.
    return plain > -1 && plain < 3 ? static_cast<int32_t>(plain) : -1;
  }
  return cameraProgram.load(std::memory_order_acquire);
}

direction processor::selectedDegrees() const {
  direction d;
  // Works in double but rounds to float both before and after scaling: 0.25 becomes 90 degrees.
  // ProcessAudio compares the results exactly, so equal settings must give equal floats.
  d.azimuth = Single(360 * static_cast<double>(Single(controls[azimuthID]->GetNormalized())));
  d.polar = Single(140 * static_cast<double>(Single(controls[polarID]->GetNormalized())));
  // Only the elevation is taken from the word; the azimuth remains the parameter's. An empty word
  // leaves 0.
  if (d.polar == 0) {
    const int32_t slot = cameraSlot();
    if (slot >= 0 && slot < 3) d.polar = unpackDirection(cameraDirections[static_cast<size_t>(slot)].load()).polar;
  }
  return d;
}

direction processor::selectedPosition() const {
  const direction d = selectedDegrees();
  return {Single(static_cast<double>(d.azimuth) * kPi / 180), Single(static_cast<double>(d.polar) * kPi / 180)};
}

void processor::ProcessAudio(process::Context& ctx) {
  if (ctx.Input.size() != 2 || ctx.Output.size() != 2) {
    for (auto& out : ctx.Output) Silence(out);
    return;
  }
  if (!filtersReady.load(std::memory_order_acquire)) {
    Silence(ctx.Output[0]);
    Silence(ctx.Output[1]);
    return;
  }

  if (legacyFilter) {
    const direction target = selectedDegrees();
    const bool edited = legacyEdited.load(std::memory_order_acquire);
    // A change of the edited flag in either direction forces a new kernel, all zeros when the flag
    // is clear. Direction changes count only while edited; until then `position` may lag behind,
    // which the flag's next change makes good.
    if (legacyConfigured != edited ||
        (edited && (target.azimuth != position.azimuth || target.polar != position.polar))) {
      impulse kernel{};
      if (edited) legacyInterpolate(*set, kernel, target);
      legacyFilter->setKernel(kernel);
      position = target;
      legacyConfigured = edited;
    }
    // The filter runs over the shortest of the four channels, and whatever an output has beyond
    // that is silenced.
    const size_t n = std::min({ctx.Input[0].size(), ctx.Input[1].size(), ctx.Output[0].size(), ctx.Output[1].size()});
    const float* in[2] = {ctx.Input[0].data(), ctx.Input[1].data()};
    float* out[2] = {ctx.Output[0].data(), ctx.Output[1].data()};
    legacyFilter->process(in, out, n);
    for (auto& channel : ctx.Output) Silence(channel.subspan(n));
    return;
  }

  bool rebuild = false;
  direction target;
  int32_t wanted = appliedMode;
  if (variant == retainedEdition) {
    target = unpackDirection(cameraDirections[0].load(std::memory_order_acquire));
  } else {
    target = selectedPosition();
    wanted = mode.load(std::memory_order_acquire);
  }
  // The retained edition leaves `wanted` at appliedMode, so only the direction can trigger a
  // rebuild there.
  rebuild = target.azimuth != position.azimuth || target.polar != position.polar || wanted != appliedMode;
  if (rebuild) {
    impulse kernel{};
    if (variant == retainedEdition) {
      legacyInterpolate(*set, kernel, target);
    } else {
      interpolate(*set, wanted, kernel, target);
    }
    // Lengths always match, so a refusal cannot happen; the old kernel
    // would stay.
    (void)filters[0]->ReplaceKernel(kernel.ears[0]);
    (void)filters[1]->ReplaceKernel(kernel.ears[1]);
    position = target;
    appliedMode = wanted;
  }
  for (size_t ear = 0; ear < 2; ++ear) {
    // A refused block writes silence rather than leaving the host's buffer
    // (its input, in place) as it was.
    if (filters[ear]->ProcessBlock(ctx.Input[ear], ctx.Output[ear])) Silence(ctx.Output[ear]);
  }
}

std::string processor::formatValue(double value) const {
  const float v = Single(value);
  char buf[64];
  // Without a precision argument, to_chars writes the fewest digits that read back as the same
  // float. Narrowing first therefore prints 0.30000000000000004 as "0.3".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return base::FormatShortest(v);
  return std::string(buf, end);
}

std::string processor::formatRadius(double value) const {
  // A radius of 1 that nobody has set reads "0"; once radiusDefined is set, the same value reads
  // "1".
  if (value == 1 && radiusDefined->GetNormalized() == 0) return "0";
  return formatValue(value);
}

std::string processor::formatInterpolation(double value) const {
  if (value == 1 && interpolationDefined->GetNormalized() == 0) return "0";
  // Plain 2 gives index 1, "Linear (2 Points)". The negated test below also catches NaN before the
  // cast to an array index.
  const double index = std::trunc(value) - 1;
  if (!(index >= 0 && index <= 2)) return formatValue(value);
  return kInterpolationNames[static_cast<size_t>(index)];
}

}  // namespace aurelon
