/*
 * Maps parameter values between plain and normalised form, and builds, validates and registers
 * parameters. The builder gathers a definition and `TryBuild` turns its plain default into the
 * first stored value; later writes pass through `SetNormalized`, which clamps, stores and feeds an
 * attached smoother. Texts follow the same mapping: formatting denormalises first and parsing
 * normalises last. The registry keeps a map for lookups by identifier and a list for registration
 * order, both under one lock.
 */
#include "korvan/pkg/framework/param/param.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "internal/base/format.h"

namespace korvan::framework::param {

const base::Error ErrInvalidNumber = base::Error::New("invalid number");
const base::Error ErrUnknownOption = base::Error::New("unknown option");
const base::Error ErrMissingName = base::Error::New("parameter name must not be empty");
const base::Error ErrInvalidRange = base::Error::New("parameter max must be greater than min");
const base::Error ErrInvalidStepCount = base::Error::New("invalid step count");
const base::Error ErrNoOptions = base::Error::New("choice parameter requires at least one option");
const base::Error ErrDuplicateID = base::Error::New("parameter ID already registered");

namespace {

// Below this the logarithmic mapping would divide by nothing.
constexpr double kLogEpsilon = 0x1p-52;

double Clamp01(double v) noexcept {
  if (!(v > 0)) return 0;  // NaN included
  return v < 1 ? v : 1;
}

double LoadBits(const std::atomic<uint64_t>& a) noexcept {
  return std::bit_cast<double>(a.load(std::memory_order_relaxed));
}

}  // namespace

void Smoother::SetTarget(double value) noexcept {
  if (!std::isfinite(value)) return;
  // With the initial threshold of 0 this comparison is never true, so even an unchanged target
  // starts smoothing again.
  if (std::fabs(value - LoadBits(target)) < LoadBits(threshold)) return;
  target.store(std::bit_cast<uint64_t>(value), std::memory_order_relaxed);
  // Stored after the target with release order: a reader that sees true with an acquire load also
  // sees the new target.
  smoothing.store(true, std::memory_order_release);
}

void Parameter::SetNormalized(double n) noexcept {
  // Must come before the clamp, which would turn a NaN into 0 and positive infinity into 1.
  if (!std::isfinite(n)) return;
  n = Clamp01(n);
  value_.exchange(std::bit_cast<uint64_t>(n), std::memory_order_acq_rel);
  if (Smoother* s = smoother_.load(std::memory_order_acquire)) s->SetTarget(Denormalize(n));
}

void Parameter::SetPlain(double p) noexcept {
  if (!std::isfinite(p)) return;
  SetNormalized(Normalize(p));
}

double Parameter::Normalize(double p) const noexcept {
  if (std::isnan(p)) return 0;
  if (StepCount < 1) {
    if (!(Max > Min)) return 0;
    double u = Clamp01((p - Min) / (Max - Min));
    // Both ends skip the logarithm and stay exactly 0 and 1. With factor 3, u = 1/3 gives log1p(1)
    // / log1p(3) = 0.5, which `Denormalize` turns back into 1/3.
    if (logarithmicFactor_ > kLogEpsilon && u > 0 && u < 1) {
      return Clamp01(std::log1p(u * logarithmicFactor_) / logarithmicScale_);
    }
    return u;
  }
  // Not rounded to a step: in 1..3 with two steps, 1.5 gives 0.25. Rounding happens in
  // `Denormalize`.
  return Clamp01((p - Min) / StepCount);
}

double Parameter::Denormalize(double n) const noexcept {
  n = Clamp01(n);
  if (StepCount >= 1) return Min + std::round(StepCount * n);
  if (!(logarithmicFactor_ > 0)) return Min + n * (Max - Min);
  if (n == 0) return Min;
  if (n == 1) return Max;
  if (logarithmicFactor_ > kLogEpsilon) {
    n = Clamp01(std::expm1(n * logarithmicScale_) / logarithmicFactor_);
  }
  // Rounding in the sum could land just above Max, hence the cap.
  return std::min(Min + n * (Max - Min), Max);
}

std::string Parameter::FormatValue(double normalized) const {
  double p = Denormalize(normalized);
  if (formatFunc_) return formatFunc_(p);
  return base::FormatFixed(p, StepCount >= 1 ? 0 : 2);
}

base::Result<double> Parameter::ParseValue(std::string_view text) const {
  double plain;
  if (parseFunc_) {
    auto r = parseFunc_(text);
    if (!r.ok()) return r.error();
    plain = *r;
  } else {
    auto v = base::ParseFloat(text);
    if (!v) return base::Errorf("parse %q: %w", text, ErrInvalidNumber);
    plain = *v;
  }
  // Clamps as well, so a number beyond the range is accepted: "400" in 0..360 gives 1.
  return Normalize(plain);
}

void Parameter::SetFormatter(FormatFunc format, ParseFunc parse) {
  formatFunc_ = std::move(format);
  parseFunc_ = std::move(parse);
}

Builder::Builder(uint32_t id, std::string name) : param_(std::make_unique<Parameter>()) {
  param_->ID = id;
  // Copied before the next statement moves the name away.
  param_->ShortName = name;
  param_->Name = std::move(name);
}

Builder New(uint32_t id, std::string name) { return Builder(id, std::move(name)); }

Builder& Builder::ShortName(std::string text) {
  param_->ShortName = std::move(text);
  return *this;
}

Builder& Builder::Unit(std::string text) {
  param_->Unit = std::move(text);
  return *this;
}

Builder& Builder::Range(double min, double max) {
  param_->Min = min;
  param_->Max = max;
  return *this;
}

Builder& Builder::Steps(int32_t n) {
  if (n < 0) {
    errs_.push_back(base::Errorf("step count %d: %w", n, ErrInvalidStepCount));
  } else {
    param_->StepCount = n;
  }
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!std::isfinite(plain)) {
    errs_.push_back(base::Errorf("default value %v: %w", plain, ErrInvalidNumber));
  } else {
    // Kept plain because the range may still change after this call; `TryBuild` normalises it.
    rawDefault_ = plain;
  }
  return *this;
}

Builder& Builder::AddFlags(uint32_t bits) {
  param_->Flags |= bits;
  return *this;
}

Builder& Builder::Toggle() {
  param_->Min = 0;
  param_->Max = 1;
  param_->StepCount = 1;
  return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
  param_->SetFormatter(std::move(format), std::move(parse));
  return *this;
}

Builder& Builder::Logarithmic(double factor) {
  if (!std::isfinite(factor)) {
    errs_.push_back(base::Errorf("logarithmic factor %v: %w", factor, ErrInvalidNumber));
  } else if (factor > 0) {
    param_->logarithmicFactor_ = factor;
    // `Normalize` divides by this, so it has to change together with the factor.
    param_->logarithmicScale_ = std::log1p(factor);
  } else {
    param_->logarithmicFactor_ = param_->logarithmicScale_ = 0;
  }
  return *this;
}

BuildResult Builder::TryBuild() {
  Parameter& p = *param_;
  // Done before validation so that a rejected definition still carries a value within 0..1: an
  // empty continuous range gives 0.
  p.DefaultValue = p.Normalize(rawDefault_);
  p.value_.store(std::bit_cast<uint64_t>(p.DefaultValue), std::memory_order_release);

  std::vector<base::Error> errs = std::move(errs_);
  errs_.clear();
  if (p.Name.empty()) errs.push_back(ErrMissingName);
  // Negated so that a NaN bound fails too.
  if (!(p.Max > p.Min)) {
    errs.push_back(base::Errorf("%q: min %v, max %v: %w", p.Name, p.Min, p.Max, ErrInvalidRange));
  }
  // Steps are one plain unit apart, so the count must equal the span exactly: 0..4 needs 4 steps.
  if (p.StepCount >= 1 && static_cast<double>(p.StepCount) != p.Max - p.Min) {
    errs.push_back(base::Errorf("%q: range %v..%v does not span %d steps: %w", p.Name, p.Min, p.Max,
                                p.StepCount, ErrInvalidStepCount));
  }
  if (p.logarithmicFactor_ > 0 && p.StepCount >= 1) {
    errs.push_back(base::Errorf("%q: logarithmic normalization requires a continuous parameter: %w",
                                p.Name, ErrInvalidStepCount));
  }
  // Finite bounds can still overflow when subtracted, as -1e308..1e308 does; the mapping would
  // then multiply by infinity.
  if (p.logarithmicFactor_ > 0 && !std::isfinite(p.Max - p.Min)) {
    errs.push_back(base::Errorf("%q: logarithmic normalization requires a finite range span: %w",
                                p.Name, ErrInvalidRange));
  }
  // Hands the parameter over, which leaves the builder without one.
  return BuildResult{std::move(param_), base::Error::Join(std::move(errs))};
}

std::unique_ptr<Parameter> Builder::Build() { return TryBuild().param; }

base::Error Registry::Add(std::span<Parameter* const> params) {
  std::unique_lock lock(mu_);
  for (Parameter* p : params) {
    // Null entries are skipped without an error.
    if (p == nullptr) continue;
    if (params_.contains(p->ID)) return base::Errorf("%w: %d", ErrDuplicateID, p->ID);
    params_.emplace(p->ID, p);
    // Map and list grow together under the lock, so `GetByIndex` and `All` can rely on `at`
    // finding each listed identifier.
    order_.push_back(p->ID);
  }
  return {};
}

std::pair<Parameter*, bool> Registry::GetOK(uint32_t id) const {
  std::shared_lock lock(mu_);
  auto it = params_.find(id);
  if (it == params_.end()) return {nullptr, false};
  return {it->second, true};
}

Parameter* Registry::Get(uint32_t id) const { return GetOK(id).first; }

std::pair<double, bool> Registry::GetNormalized(uint32_t id) const {
  // `Get` takes and releases the read lock itself, so none is taken here; the value is read
  // afterwards and needs none, being atomic.
  Parameter* p = Get(id);
  if (p == nullptr) return {0, false};
  return {p->GetNormalized(), true};
}

Parameter* Registry::GetByIndex(int32_t index) const {
  std::shared_lock lock(mu_);
  if (index < 0 || static_cast<size_t>(index) >= order_.size()) return nullptr;
  return params_.at(order_[static_cast<size_t>(index)]);
}

int32_t Registry::Count() const {
  std::shared_lock lock(mu_);
  return static_cast<int32_t>(order_.size());
}

std::vector<Parameter*> Registry::All() const {
  std::shared_lock lock(mu_);
  std::vector<Parameter*> out;
  out.reserve(order_.size());
  for (uint32_t id : order_) out.push_back(params_.at(id));
  return out;
}

std::unique_ptr<Registry> NewRegistry() { return std::make_unique<Registry>(); }

}  // namespace korvan::framework::param
