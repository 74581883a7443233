// The controller face: parameters, their texts and values, the host's
// component handler and the controller's state calls.
#include <algorithm>
#include <cmath>

#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/vst3/errors.h"
#include "korvan/pkg/vst3/stream.h"
#include "korvan/pkg/vst3/utf16.h"

namespace korvan::plugin {

namespace state = korvan::framework::state;

// The controller's state entries below hand over to these two functions whenever the controller
// has no separate state of its own.
int32_t bridgeSetComponentState(componentWrapper& w, abi::IBStream* stream);
int32_t bridgeGetComponentState(componentWrapper& w, abi::IBStream* stream);

// The count has no error channel, so a registry that can't be had reads as zero parameters.
int32_t componentImpl::GetParameterCount() {
  observe("IEditController.getParameterCount");
  auto reg = parameterRegistry();
  return reg ? (*reg)->Count() : 0;
}

// The index is a position in the registry, not a parameter ID; the ID comes back in the record. A
// position for which the registry has no parameter gives ErrInvalidArgument.
base::Result<vst3::ParameterInfo> componentImpl::GetParameterInfo(int32_t index) {
  observe("IEditController.getParameterInfo", index);
  auto reg = parameterRegistry();
  if (!reg) return reg.error();
  param::Parameter* p = (*reg)->GetByIndex(index);
  if (p == nullptr) return vst3::ErrInvalidArgument();
  vst3::ParameterInfo info;
  info.ID = p->ID;
  info.Title = p->Name;
  info.ShortTitle = p->ShortName;
  info.Units = p->Unit;
  info.StepCount = p->StepCount;
  info.DefaultValue = p->DefaultValue;
  info.UnitID = p->UnitID;
  info.Flags = static_cast<int32_t>(p->Flags);
  return info;
}

// The value is passed to FormatValue as it came, without the clamping that SetParamNormalized
// does.
base::Result<std::string> componentImpl::GetParamStringByValue(uint32_t id, double value) {
  observe("IEditController.getParamStringByValue", id, 0, 0, value);
  auto reg = parameterRegistry();
  if (!reg) return reg.error();
  param::Parameter* p = (*reg)->Get(id);
  if (p == nullptr) return vst3::ErrInvalidArgument();
  return p->FormatValue(value);
}

base::Result<double> componentImpl::GetParamValueByString(uint32_t id, std::string_view text) {
  observe("IEditController.getParamValueByString", id);
  auto reg = parameterRegistry();
  if (!reg) return reg.error();
  param::Parameter* p = (*reg)->Get(id);
  if (p == nullptr) return vst3::ErrInvalidArgument();
  return p->ParseValue(text);
}

// The return type can't carry an error, so an unknown id or a failed registry gives the input back
// unchanged. PlainParamToNormalized falls back in the same way.
double componentImpl::NormalizedParamToPlain(uint32_t id, double value) {
  observe("IEditController.normalizedParamToPlain", id, 0, 0, value);
  auto reg = parameterRegistry();
  param::Parameter* p = reg ? (*reg)->Get(id) : nullptr;
  return p == nullptr ? value : p->Denormalize(value);
}

double componentImpl::PlainParamToNormalized(uint32_t id, double plain) {
  observe("IEditController.plainParamToNormalized", id, 0, 0, plain);
  auto reg = parameterRegistry();
  param::Parameter* p = reg ? (*reg)->Get(id) : nullptr;
  return p == nullptr ? plain : p->Normalize(plain);
}

// Unlike its neighbours, this method reports to the observer after the lookup, because the
// reported number is the value it is about to return. A failed registry gives 0.0.
double componentImpl::GetParamNormalized(uint32_t id) {
  auto reg = parameterRegistry();
  const double v = reg ? (*reg)->GetNormalized(id).first : 0.0;
  observe("IEditController.getParamNormalized", id, 0, 0, v);
  return v;
}

// The observer sees the raw value. The program parameter is then split off before the registry is
// consulted, so its value reaches selectFromController unclamped, and neither SetNormalized nor
// ControllerParameterChanged runs here for it.
base::Error componentImpl::SetParamNormalized(uint32_t id, double value) {
  observe("IEditController.setParamNormalized", id, 0, 0, value);
  if (programs && id == programs->list.ParameterID) return programs->selectFromController(value);
  auto reg = parameterRegistry();
  if (!reg) return reg.error();
  param::Parameter* p = (*reg)->Get(id);
  if (p == nullptr) return vst3::ErrInvalidArgument();
  // A NaN or infinity is dropped and still reported as success. The test must come before
  // std::clamp, which lets NaN through because comparisons with it are false.
  if (!std::isfinite(value)) return {};
  const double v = std::clamp(value, 0.0, 1.0);
  p->SetNormalized(v);
  // The processor hears of the change only after the registry holds it, and gets the clamped
  // number: a host value of 1.5 arrives as 1.0.
  if (auto* c = dynamic_cast<fw::ControllerParameterProcessor*>(processor.get())) c->ControllerParameterChanged(id, v);
  return {};
}

// ---- Entries ----

namespace {
// Looks the instance up and runs fn on it; unknown is the answer for an id that has no instance. R
// is deduced from unknown, which is why callers write int32_t{0} or 0.0 to fix the result type.
template <class R, class F>
R withWrapper(uintptr_t id, R unknown, F&& fn) {
  componentWrapper* w = getComponent(id);
  if (w == nullptr) return unknown;
  return fn(*w);
}

// Null means either that the wrapper holds no componentImpl or that the processor doesn't
// implement the optional interface. Callers treat both cases alike.
fw::EditorStateProvider* editorStateProvider(componentWrapper& w) {
  componentImpl* impl = implOf(&w);
  return impl == nullptr ? nullptr : dynamic_cast<fw::EditorStateProvider*>(impl->proc());
}

fw::MIDIControllerMapper* midiControllerMapper(componentWrapper& w) {
  componentImpl* impl = implOf(&w);
  return impl == nullptr ? nullptr : dynamic_cast<fw::MIDIControllerMapper*>(impl->proc());
}
}  // namespace

// The entry is noexcept, so an exception that got out of it would terminate the host process; the
// body therefore runs inside the guard.
int32_t BridgeEditControllerGetParameterCount(uintptr_t id) noexcept {
  return recoverPanic("BridgeEditControllerGetParameterCount", int32_t{0}, [&] {
    return withWrapper(id, int32_t{0}, [&](componentWrapper& w) { return w.component->GetParameterCount(); });
  });
}

int32_t BridgeEditControllerGetParameterInfo(uintptr_t id, int32_t index, abi::ParameterInfo* out) noexcept {
  return recoverPanicResult("BridgeEditControllerGetParameterInfo", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      auto info = w.component->GetParameterInfo(index);
      // The component is asked before out is checked, so the observer sees the call even with a
      // null record. On failure no field of the record has been written.
      if (!info || out == nullptr) return 1;
      out->id = info->ID;
      vst3::putUTF16(out->title, info->Title);
      vst3::putUTF16(out->shortTitle, info->ShortTitle);
      vst3::putUTF16(out->units, info->Units);
      out->stepCount = info->StepCount;
      out->defaultNormalizedValue = info->DefaultValue;
      out->unitId = info->UnitID;
      out->flags = info->Flags;
      return 0;
    });
  });
}

int32_t BridgeEditControllerGetParamStringByValue(uintptr_t id, uint32_t pid, double value, char16_t* string) noexcept {
  return recoverPanicResult("BridgeEditControllerGetParamStringByValue", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      auto text = w.component->GetParamStringByValue(pid, value);
      // A null buffer can take no text: that is a failure, like every other
      // null out-record.
      if (!text || string == nullptr) return 1;
      // The host's buffer must have room for 128 UTF-16 units, the size of a VST3 String128.
      vst3::putUTF16(std::span<char16_t>(string, 128), *text);
      return 0;
    });
  });
}

int32_t BridgeEditControllerGetParamValueByString(uintptr_t id, uint32_t pid, const char16_t* string,
                                                  double* value) noexcept {
  return recoverPanicResult("BridgeEditControllerGetParamValueByString", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      // Checked before the component is called, so a null result pointer leaves no trace with the
      // observer. On a failed parse the host's value stays as it was.
      if (value == nullptr) return 1;
      // A null string is parsed as empty text, and the parameter's own parser decides whether that
      // is an error. Otherwise the host's array is taken as 128 units long.
      const std::string text = string == nullptr ? std::string() : vst3::takeUTF16(std::span<const char16_t>(string, 128));
      auto v = w.component->GetParamValueByString(pid, text);
      if (!v) return 1;
      *value = *v;
      return 0;
    });
  });
}

// An unknown instance answers with the input value, just as the component does for an unknown
// parameter.
double BridgeEditControllerNormalizedParamToPlain(uintptr_t id, uint32_t pid, double value) noexcept {
  return recoverPanic("BridgeEditControllerNormalizedParamToPlain", 0.0, [&] {
    return withWrapper(id, value, [&](componentWrapper& w) { return w.component->NormalizedParamToPlain(pid, value); });
  });
}

double BridgeEditControllerPlainParamToNormalized(uintptr_t id, uint32_t pid, double plain) noexcept {
  return recoverPanic("BridgeEditControllerPlainParamToNormalized", 0.0, [&] {
    return withWrapper(id, plain, [&](componentWrapper& w) { return w.component->PlainParamToNormalized(pid, plain); });
  });
}

double BridgeEditControllerGetParamNormalized(uintptr_t id, uint32_t pid) noexcept {
  return recoverPanic("BridgeEditControllerGetParamNormalized", 0.0, [&] {
    return withWrapper(id, 0.0, [&](componentWrapper& w) { return w.component->GetParamNormalized(pid); });
  });
}

int32_t BridgeEditControllerSetParamNormalized(uintptr_t id, uint32_t pid, double value) noexcept {
  return recoverPanicResult("BridgeEditControllerSetParamNormalized", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      // A base::Error tests true when it holds an error, so true maps to 1 and success to 0. A
      // non-finite value thus reports 0 although nothing was changed.
      return w.component->SetParamNormalized(pid, value) ? 1 : 0;
    });
  });
}

int32_t BridgeEditControllerSetComponentHandler(uintptr_t id, abi::IComponentHandler* handler) noexcept {
  return recoverPanicResult("BridgeEditControllerSetComponentHandler", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      // The trace records only whether a handler was given. A null handler is passed on too and
      // isn't treated as an error.
      w.traceHostCall("IEditController.setComponentHandler", handler != nullptr ? 1 : 0);
      w.setComponentHandler(handler);
      return 0;
    });
  });
}

int32_t BridgeEditControllerSetComponentState(uintptr_t id, abi::IBStream* stream) noexcept {
  return recoverPanicResult("BridgeEditControllerSetComponentState", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      w.traceHostCall("IEditController.setComponentState", 0);
      return bridgeSetComponentState(w, stream);
    });
  });
}

// A processor without EditorStateProvider has no separate controller state, so the stream is then
// loaded as component state. This must stay in step with BridgeEditControllerGetState, which makes
// the same choice when saving; otherwise a saved stream would be read by the wrong loader.
int32_t BridgeEditControllerSetState(uintptr_t id, abi::IBStream* stream) noexcept {
  return recoverPanicResult("BridgeEditControllerSetState", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      w.traceHostCall("IEditController.setState", 0);
      fw::EditorStateProvider* p = editorStateProvider(w);
      if (p == nullptr) return bridgeSetComponentState(w, stream);
      if (stream == nullptr) return 1;
      // The whole stream is read before the provider sees any of it, so a failed read leaves the
      // editor state untouched.
      auto bytes = vst3::StreamWrapper(stream).ReadAll();
      if (!bytes) return 1;
      state::SpanReader r(*bytes);
      return p->LoadEditorState(r) ? 1 : 0;
    });
  });
}

int32_t BridgeEditControllerGetState(uintptr_t id, abi::IBStream* stream) noexcept {
  return recoverPanicResult("BridgeEditControllerGetState", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      w.traceHostCall("IEditController.getState", 0);
      fw::EditorStateProvider* p = editorStateProvider(w);
      if (p == nullptr) return bridgeGetComponentState(w, stream);
      // The state is collected in memory first, so a provider that fails halfway leaves nothing in
      // the host's stream.
      state::BufferWriter buf;
      if (p->SaveEditorState(buf)) return 1;
      if (stream == nullptr) return 1;
      // Only the error decides the result; the number of bytes written is ignored.
      auto [n, err] = vst3::StreamWrapper(stream).Write(buf.Bytes());
      (void)n;
      return err ? 1 : 0;
    });
  });
}

int32_t BridgeHasMIDIControllerMapping(uintptr_t id) noexcept {
  return recoverPanic("BridgeHasMIDIControllerMapping", int32_t{0}, [&] {
    return withWrapper(id, int32_t{0}, [&](componentWrapper& w) { return midiControllerMapper(w) != nullptr ? 1 : 0; });
  });
}

// Writes out only after every check has passed, so on failure the host's variable keeps its old
// value.
int32_t BridgeGetMIDIControllerAssignment(uintptr_t id, int32_t busIndex, int16_t channel, int16_t controller,
                                          uint32_t* out) noexcept {
  return recoverPanicResult("BridgeGetMIDIControllerAssignment", [&] {
    return withWrapper(id, 1, [&](componentWrapper& w) {
      fw::MIDIControllerMapper* m = midiControllerMapper(w);
      if (out == nullptr || m == nullptr) return 1;
      // implOf can't be null here: midiControllerMapper returned a mapper, which it does only
      // through a componentImpl.
      fw::Processor* p = implOf(&w)->proc();
      const bus::Configuration* config = p->GetBuses();
      if (config == nullptr || busIndex < 0) return 1;
      // The index counts event input buses only; audio buses don't enter into it. With one event
      // input, 0 is the sole valid index.
      if (busIndex >= config->GetBusCount(bus::MediaTypeEvent, bus::DirectionInput)) return 1;
      // Channels are zero-based, 0 to 15. Controllers run to 129 inclusive, two beyond the 0 to
      // 127 range of MIDI control change numbers.
      if (channel < 0 || channel > 15 || controller < 0 || controller > 129) return 1;
      auto pid = m->MIDIControllerAssignment(busIndex, channel, controller);
      param::Registry* reg = p->GetParameters();
      // The mapper's answer is checked against the registry, so the host never gets an id that the
      // registry doesn't know. No answer and 0xFFFFFFFF both count as unassigned.
      if (!pid || reg == nullptr || *pid == 0xFFFFFFFFu || reg->Get(*pid) == nullptr) return 1;
      *out = *pid;
      return 0;
    });
  });
}

}  // namespace korvan::plugin
