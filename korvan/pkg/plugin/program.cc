/*
 * Keeps a plug-in's factory programs as one list parameter whose plain value is the program index,
 * and answers the host's queries for the list and its names. New checks the list and registers the
 * parameter; watchNames may later swap in new names, but the number of programs stays as New found
 * it. A controller pick enters through selectFromController, which applies it directly while
 * processing is off and otherwise leaves it in the selection word. applyPending takes it from
 * there at the start of a block, and both routes end in applyIndex.
 */
#include "korvan/pkg/plugin/program.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "internal/base/format.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/vst3/errors.h"
#include "korvan/pkg/vst3/utf16.h"

namespace korvan::plugin {

namespace param = korvan::framework::param;

base::Result<std::unique_ptr<factoryPrograms>> factoryPrograms::New(ListFunc source, ApplyFunc apply,
                                                                    param::Registry* parameters, bool nameAware) {
  fw::FactoryProgramList list = source();
  // With three names DefaultIndex must be 0, 1 or 2. The size cap also keeps index plus one within
  // kPendingMask, which the selection word relies on.
  if (parameters == nullptr || list.ID < 0 || list.Name.empty() || list.Names.empty() ||
      list.Names.size() > static_cast<size_t>(INT32_MAX) || list.DefaultIndex < 0 ||
      static_cast<size_t>(list.DefaultIndex) >= list.Names.size()) {
    return base::Errorf("invalid factory program list: %w", vst3::ErrInvalidArgument());
  }
  for (size_t i = 0; i < list.Names.size(); ++i) {
    if (list.Names[i].empty()) {
      return base::Errorf("empty name for factory program %d: %w", static_cast<int>(i), vst3::ErrInvalidArgument());
    }
  }
  auto fp = std::make_unique<factoryPrograms>();
  std::vector<param::ChoiceOption> options;
  for (size_t i = 0; i < list.Names.size(); ++i) options.push_back({static_cast<double>(i), list.Names[i], {}});
  // With one program the range is 0..0 and every value means program 0;
  // the builder's complaint about that range is expected and not acted on.
  fp->parameter = param::Choice(list.ParameterID, "Program", std::move(options))
                      .ShortName("Program")
                      .Unit("")
                      .AddFlags(param::CanAutomate | param::IsList | param::IsProgramChange)
                      .Default(static_cast<double>(list.DefaultIndex))
                      .Build();
  fp->parameter->UnitID = 0;
  // Add runs before fp->list is filled, so the parameter has to be complete here; on failure fp is
  // dropped and nothing keeps the names.
  if (base::Error err = parameters->Add({fp->parameter.get()})) {
    return base::Errorf("register factory program parameter: %w", err);
  }
  // A copy, because list.Names stays behind as the reference for the program count while the
  // published names can change.
  auto first = std::make_unique<const std::vector<std::string>>(list.Names);
  fp->names.store(first.get(), std::memory_order_release);
  fp->allNames_.push_back(std::move(first));
  fp->list = std::move(list);
  fp->apply = std::move(apply);
  fp->source_ = std::move(source);
  if (nameAware) {
    // The raw pointer survives the return: moving the unique_ptr does not move the object, which
    // also owns the parameter holding these lambdas.
    factoryPrograms* self = fp.get();
    fp->parameter->SetFormatter(
        [self](double plain) -> std::string {
          const auto& names = self->currentNames();
          const double i = std::trunc(plain);
          // The negated test also catches NaN. With three names 1.7 gives the name at 1, while 3.0
          // gives "Unknown".
          if (!(i >= 0) || i >= static_cast<double>(names.size())) return "Unknown";
          return names[static_cast<size_t>(i)];
        },
        [self](std::string_view text) -> base::Result<double> {
          const auto& names = self->currentNames();
          for (size_t i = 0; i < names.size(); ++i) {
            // Sizes are compared first because a string_view need not end in a zero and a prefix
            // must not match. If two programs share a name, the lower index wins.
            if (names[i].size() == text.size() && strncasecmp(names[i].data(), text.data(), text.size()) == 0) {
              return static_cast<double>(i);
            }
          }
          return base::Errorf("%w: %s", param::ErrUnknownOption, text);
        });
  }
  return fp;
}

// The returned notifier is a copy of refresh and captures this, so it must not outlive the object.
// allNames_ grows without a lock, so notifier calls must not overlap.
std::function<void()> factoryPrograms::watchNames(std::function<void(int32_t)> changed) {
  refresh = [this, changed = std::move(changed)] {
    fw::FactoryProgramList fresh = source_();
    const auto& held = currentNames();
    // Another count would break the parameter's range and the indices already handed out, so such
    // a list is ignored and the old names stay.
    if (fresh.ID != list.ID || fresh.ParameterID != list.ParameterID || fresh.Names.size() != list.Names.size()) return;
    if (std::any_of(fresh.Names.begin(), fresh.Names.end(), [](const std::string& n) { return n.empty(); })) return;
    if (fresh.Names == held) return;
    auto next = std::make_unique<const std::vector<std::string>>(std::move(fresh.Names));
    names.store(next.get(), std::memory_order_release);
    allNames_.push_back(std::move(next));  // older lists stay valid for readers
    // Called after the store, so a callback that reads currentNames gets the new texts.
    changed(list.ID);
  };
  return refresh;
}

std::pair<int32_t, bool> factoryPrograms::index(double normalized) const {
  if (!std::isfinite(normalized)) return {0, false};
  return {static_cast<int32_t>(parameter->Denormalize(normalized)), true};
}

void factoryPrograms::applyIndex(int32_t i) {
  // The parameter's plain value doubles as the record of the last applied program, so picking the
  // current one again does not call apply.
  if (i == static_cast<int32_t>(parameter->GetPlain())) return;
  apply(i);
  parameter->SetPlain(static_cast<double>(i));
}

base::Error factoryPrograms::selectFromController(double normalized) {
  auto [i, ok] = index(normalized);
  if (!ok) return vst3::ErrInvalidArgument();
  // A failed exchange reloads word, so each round decides afresh whether processing is running.
  int32_t word = selection.load(std::memory_order_acquire);
  for (;;) {
    if ((word & kProcessingBit) != 0) {
      // Index 2 is stored as 3 beside the processing bit; a newer pick overwrites one still
      // waiting.
      if (selection.compare_exchange_weak(word, (i + 1) | kProcessingBit, std::memory_order_acq_rel)) return {};
    } else {
      // Writing 0 drops any older pending pick, so it cannot later override the one applied here.
      if (selection.compare_exchange_weak(word, 0, std::memory_order_acq_rel)) {
        applyIndex(i);
        return {};
      }
    }
  }
}

void factoryPrograms::applyPending(std::span<const framework::process::ParameterChange> changes) {
  int32_t a = selection.load(std::memory_order_acquire);
  const int32_t pending = a & kPendingMask;
  if (pending == 0) return;
  bool hostPicksOther = false;
  for (const auto& c : changes) {
    if (c.ParamID != list.ParameterID) continue;
    auto [i, ok] = index(c.Value);
    if (!ok) continue;
    // With 3 pending, a host change that maps to index 2 matches, even after earlier changes in
    // the block that picked other programs.
    if (i + 1 == pending) {
      // The host picks the same program; its own change applies it.
      selection.compare_exchange_strong(a, a & kProcessingBit, std::memory_order_acq_rel);
      return;
    }
    hostPicksOther = true;
  }
  if (hostPicksOther) return;  // looked at again after the host's pick
  // The exchange fails if a newer pick arrived meanwhile; that pick then waits for the next call.
  // On success the processing bit is kept and 3 becomes applyIndex(2).
  if (selection.compare_exchange_strong(a, a & kProcessingBit, std::memory_order_acq_rel)) applyIndex(pending - 1);
}

// ---- IUnitInfo entries ----

namespace {
factoryPrograms* getFactoryPrograms(uintptr_t id) {
  componentImpl* impl = implOf(getComponent(id));
  return impl == nullptr ? nullptr : impl->programs.get();
}
}  // namespace

int32_t BridgeFactoryProgramListCount(uintptr_t id) noexcept {
  return recoverPanic("BridgeFactoryProgramListCount", int32_t{0},
                      [&] { return getFactoryPrograms(id) != nullptr ? int32_t{1} : int32_t{0}; });
}

int32_t BridgeFactoryProgramListInfo(uintptr_t id, abi::ProgramListInfo* info) noexcept {
  return recoverPanicResult("BridgeFactoryProgramListInfo", [&] {
    factoryPrograms* fp = getFactoryPrograms(id);
    if (fp == nullptr || info == nullptr) return 1;
    *info = abi::ProgramListInfo{};
    info->id = fp->list.ID;
    info->programCount = static_cast<int32_t>(fp->list.Names.size());
    vst3::putUTF16(info->name, fp->list.Name);
    return 0;
  });
}

int32_t BridgeFactoryProgramName(uintptr_t id, int32_t listID, int32_t index, char16_t* name) noexcept {
  return recoverPanicResult("BridgeFactoryProgramName", [&] {
    factoryPrograms* fp = getFactoryPrograms(id);
    if (fp == nullptr || name == nullptr || listID != fp->list.ID) return 1;
    // Checked against the fixed count from New, which is also the programCount given to the host.
    if (index < 0 || static_cast<size_t>(index) >= fp->list.Names.size()) return 1;
    const auto& names = fp->currentNames();
    // The two branches differ in type, so the result is a temporary string, kept alive by the
    // const reference.
    const std::string& text = static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : "Unknown";
    vst3::putUTF16(std::span<char16_t>(name, 128), text);
    return 0;
  });
}

}  // namespace korvan::plugin
