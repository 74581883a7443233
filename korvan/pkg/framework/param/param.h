// Parameters: every automatable value of a processor.
//
// A `Parameter` is a plain range with an optional step count, VST3 parameter
// flags, value texts and one current value held as a normalised number in
// 0..1. The normalised value is what the host, the state stream and the editor
// exchange; plain values exist for display, parsing and the processor's own
// use.
//
// Threads: the value is an atomic and may be read and written by any thread
// at any time without a lock (the host's UI thread and the audio thread write
// it concurrently; the last store wins). Everything else about a parameter is
// fixed once it is built, except the format functions, which `SetFormatter`
// replaces on the UI thread only.
//
// Lifetime: parameters are built with a `Builder` (or `Choice`), owned by the
// processor that built them (through the unique_ptr `Build` answers) and
// referred to, never owned, by the processor's `Registry`.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/base/error.h"

namespace korvan::framework::param {

// Parameter flags: the VST3 parameter-information flag values.
inline constexpr uint32_t CanAutomate = 1;
inline constexpr uint32_t IsReadOnly = 2;
inline constexpr uint32_t IsWrapAround = 4;
inline constexpr uint32_t IsList = 8;
inline constexpr uint32_t IsHidden = 16;
inline constexpr uint32_t IsProgramChange = 0x8000;
inline constexpr uint32_t IsBypass = 0x10000;

// Causes that callers test for with Error::Is.
extern const base::Error ErrInvalidNumber;     // "invalid number"
extern const base::Error ErrUnknownOption;     // "unknown option"
extern const base::Error ErrMissingName;       // "parameter name must not be empty"
extern const base::Error ErrInvalidRange;      // "parameter max must be greater than min"
extern const base::Error ErrInvalidStepCount;  // "invalid step count"
extern const base::Error ErrNoOptions;         // "choice parameter requires at least one option"
extern const base::Error ErrDuplicateID;       // "parameter ID already registered"

// Plain value to text.
using FormatFunc = std::function<std::string(double plain)>;
// Text to plain value.
using ParseFunc = std::function<base::Result<double>(std::string_view text)>;

enum SmoothingMode : int32_t {
  LinearSmoothing = 0,
  ExponentialSmoothing = 1,
  LogarithmicSmoothing = 2,
};

// A ramp towards the plain target of a parameter. Only the target side
// exists: a parameter feeds an attached smoother its plain targets, and
// nothing in this system attaches one yet.
struct Smoother {
  std::atomic<int32_t> mode{LinearSmoothing};
  std::atomic<uint64_t> target{0};     // float64 bits
  std::atomic<uint64_t> current{0};    // float64 bits
  std::atomic<uint64_t> rate{0};       // float64 bits
  std::atomic<uint64_t> threshold{0};  // float64 bits
  std::atomic<bool> smoothing{false};

  // Ignores a non-finite target and one within the threshold of the current
  // target; otherwise stores it and starts smoothing. Lock-free.
  void SetTarget(double value) noexcept;
};

struct ChoiceOption {
  double Value = 0;  // plain value of the option
  std::string Name;
  std::vector<std::string> Aliases;
};

class Builder;

class Parameter {
 public:
  uint32_t ID = 0;
  std::string Name;
  std::string ShortName;
  std::string Unit;
  double Min = 0;
  double Max = 1;
  double DefaultValue = 0;  // normalised
  int32_t StepCount = 0;    // 0: continuous; n >= 1: the plain values Min, Min+1, ..., Min+n
  uint32_t Flags = CanAutomate;
  int32_t UnitID = 0;

  Parameter() = default;
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  // The current normalised value. Any thread; lock-free.
  double GetNormalized() const noexcept {
    return std::bit_cast<double>(value_.load(std::memory_order_acquire));
  }
  // Stores n clamped to 0..1; a NaN or infinite n is ignored. Any thread;
  // lock-free, allocates nothing.
  void SetNormalized(double n) noexcept;
  // SetNormalized(Normalize(p)); a NaN or infinite p is ignored.
  void SetPlain(double p) noexcept;
  double GetPlain() const noexcept { return Denormalize(GetNormalized()); }

  // Plain to normalised; never NaN, always within 0..1.
  double Normalize(double plain) const noexcept;
  // Normalised to plain; a stepped parameter answers Min plus a whole step.
  double Denormalize(double normalized) const noexcept;

  // Text of a normalised value: the format function's text of the plain
  // value, else the plain value with two decimals (continuous) or none
  // (stepped). Locale-free. UI thread.
  std::string FormatValue(double normalized) const;
  // Normalised value of a text: the parse function's plain value, else the
  // whole text read as a decimal number; a failure is answered as it came.
  base::Result<double> ParseValue(std::string_view text) const;
  // Replaces both functions (either may be empty). UI thread, while nothing
  // formats or parses concurrently.
  void SetFormatter(FormatFunc format, ParseFunc parse);

 private:
  friend class Builder;

  std::atomic<uint64_t> value_{0};  // float64 bits, always finite and within 0..1
  std::atomic<Smoother*> smoother_{nullptr};
  double logarithmicFactor_ = 0;
  double logarithmicScale_ = 0;
  FormatFunc formatFunc_;
  ParseFunc parseFunc_;
};

// The parameter together with the result of its validation.
struct BuildResult {
  std::unique_ptr<Parameter> param;
  base::Error err;
};

// Builds one parameter. Setters record their errors instead of failing and
// answer the same builder, so calls chain; `TryBuild` reports everything
// recorded plus the validation of the final definition. Used once.
class Builder {
 public:
  Builder(uint32_t id, std::string name);
  Builder(Builder&&) noexcept = default;
  Builder& operator=(Builder&&) noexcept = default;

  Builder& ShortName(std::string text);
  Builder& Unit(std::string text);
  Builder& Range(double min, double max);
  // A negative n records "step count %d: invalid step count" and keeps the old count.
  Builder& Steps(int32_t n);
  // Default as a plain value; a non-finite one is recorded as an error and ignored.
  Builder& Default(double plain);
  Builder& AddFlags(uint32_t bits);
  // Min 0, Max 1, one step.
  Builder& Toggle();
  Builder& Formatter(FormatFunc format, ParseFunc parse);
  // A logarithmic mapping of a continuous range: normalised
  // log1p(u × factor) / log1p(factor) for the linear position u. A factor of 0
  // or less keeps the linear mapping; a non-finite one is recorded as an error.
  Builder& Logarithmic(double factor);

  // Sets DefaultValue and the value from the raw default with the final range
  // and steps, then validates. The parameter is answered even when invalid.
  BuildResult TryBuild();
  // TryBuild without the validation result.
  std::unique_ptr<Parameter> Build();

 private:
  friend Builder Choice(uint32_t, std::string, std::vector<ChoiceOption>);

  std::unique_ptr<Parameter> param_;
  double rawDefault_ = 0;
  std::vector<base::Error> errs_;
};

// A builder for a parameter with that ID and name (also its short name),
// range 0..1, continuous, automatable, default 0.
Builder New(uint32_t id, std::string name);

// A list parameter over the options in the order given: range from the first
// option's value to the last one's, one step per further option, the first
// option as default, the IsList flag and option texts. The range must span
// exactly one step per option, which a single option never does (the result
// then is a continuous parameter whose every value means that option).
// Without options the builder records "%q: choice parameter requires at least
// one option".
Builder Choice(uint32_t id, std::string name, std::vector<ChoiceOption> options);

// The parameters of one processor, by identifier and in registration order.
//
// Threads: a reader-writer lock guards only the map and the order. `Add` runs
// while the processor is built, before any host call can reach it; every
// lookup takes the read lock (the audio thread does for each applied change:
// uncontended in practice, and it allocates nothing).
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds the parameters in order; a duplicate identifier stops the call with
  // "parameter ID already registered: <id>", keeping those added before it.
  // The registry refers to the parameters: they must outlive it.
  base::Error Add(std::span<Parameter* const> params);
  base::Error Add(std::initializer_list<Parameter*> params) {
    return Add(std::span<Parameter* const>(params.begin(), params.size()));
  }

  // (parameter, found).
  std::pair<Parameter*, bool> GetOK(uint32_t id) const;
  // The parameter or null.
  Parameter* Get(uint32_t id) const;
  // (normalised value, true), or (0, false) for an unregistered identifier.
  std::pair<double, bool> GetNormalized(uint32_t id) const;
  // The parameter at that registration index, or null.
  Parameter* GetByIndex(int32_t index) const;
  int32_t Count() const;
  // A new list of the parameters in registration order (allocates).
  std::vector<Parameter*> All() const;

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<uint32_t, Parameter*> params_;
  std::vector<uint32_t> order_;
};

std::unique_ptr<Registry> NewRegistry();

}  // namespace korvan::framework::param
