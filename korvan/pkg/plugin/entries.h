// The bridge entries that the module's C objects call. Every entry installs
// the failure guard, finds its instance by `componentID` without a lock and
// answers its failure value for an unknown instance, any error and any
// fault: 1 for a result code, 0 for a count or value, null for an object.
#pragma once

#include <cstdint>

#include "korvan/pkg/vst3/abi.h"

namespace korvan::plugin {

namespace abi = korvan::vst3::abi;

// Builds the C object of a new instance with one reference; null on failure.
using ComponentObjectMaker = void* (*)(uintptr_t componentID);

// Factory.
void BridgeGetFactoryInfo(char* vendor, char* url, char* email, int32_t* flags) noexcept;
// A failure also answers 0, so it looks the same as having no classes.
int32_t BridgeCountClasses() noexcept;
int32_t BridgeGetClassInfo(int32_t index, char* cid, int32_t* cardinality, char* category, char* name) noexcept;
// The object comes from `makeObject`, which receives the new instance's id; the object passes that
// id to the other entries to reach its instance.
void* BridgeCreateInstance(const char* cid, ComponentObjectMaker makeObject) noexcept;
// Destroy the component's plug views first: their records point to it without owning it.
void BridgeReleaseComponent(uintptr_t componentID) noexcept;

// IComponent.
int32_t BridgeComponentInitialize(uintptr_t componentID, abi::FUnknown* context) noexcept;
int32_t BridgeComponentTerminate(uintptr_t componentID) noexcept;
// Returns nothing, so the caller gets no result code when the lookup fails.
void BridgeComponentGetControllerClassId(uintptr_t componentID, char* classId) noexcept;
int32_t BridgeComponentSetIoMode(uintptr_t componentID, int32_t mode) noexcept;
// `type` is the VST3 media type (0 audio, 1 event) and `dir` the direction (0 input, 1 output).
int32_t BridgeComponentGetBusCount(uintptr_t componentID, int32_t type, int32_t dir) noexcept;
int32_t BridgeComponentGetBusInfo(uintptr_t componentID, int32_t type, int32_t dir, int32_t index,
                                  abi::BusInfo* bus) noexcept;
int32_t BridgeComponentActivateBus(uintptr_t componentID, int32_t type, int32_t dir, int32_t index,
                                   uint8_t state) noexcept;
// In VST3 the host calls setupProcessing while the component is inactive, then setActive, then
// setProcessing.
int32_t BridgeComponentSetActive(uintptr_t componentID, uint8_t state) noexcept;
int32_t BridgeComponentSetState(uintptr_t componentID, abi::IBStream* stream) noexcept;
int32_t BridgeComponentGetState(uintptr_t componentID, abi::IBStream* stream) noexcept;

// IAudioProcessor.
int32_t BridgeAudioSetBusArrangements(uintptr_t componentID, const uint64_t* inputs, int32_t numIns,
                                      const uint64_t* outputs, int32_t numOuts) noexcept;
// `arr` receives a set of speaker bits, one per channel: stereo is left (1) plus right (2), so 3.
int32_t BridgeAudioGetBusArrangement(uintptr_t componentID, int32_t dir, int32_t index, uint64_t* arr) noexcept;
// `size` is 0 for 32-bit and 1 for 64-bit samples; the answer is a result code, so 0 means yes.
int32_t BridgeAudioCanProcessSampleSize(uintptr_t componentID, int32_t size) noexcept;
// 0 is both the failure value and a true latency of none.
uint32_t BridgeAudioGetLatencySamples(uintptr_t componentID) noexcept;
uint32_t BridgeAudioGetTailSamples(uintptr_t componentID) noexcept;
int32_t BridgeAudioSetupProcessing(uintptr_t componentID, const abi::ProcessSetup* setup) noexcept;
int32_t BridgeAudioSetProcessing(uintptr_t componentID, uint8_t state) noexcept;
// Hosts call this on the audio thread, where waiting for a lock could cause dropouts. VST3 also
// allows blocks of zero samples, sent just to deliver parameter changes.
int32_t BridgeAudioProcess(uintptr_t componentID, abi::ProcessData* data) noexcept;

// IEditController.
int32_t BridgeEditControllerSetComponentState(uintptr_t componentID, abi::IBStream* stream) noexcept;
int32_t BridgeEditControllerSetState(uintptr_t componentID, abi::IBStream* stream) noexcept;
int32_t BridgeEditControllerGetState(uintptr_t componentID, abi::IBStream* stream) noexcept;
int32_t BridgeEditControllerGetParameterCount(uintptr_t componentID) noexcept;
// Takes a position below the parameter count, whereas the entries that follow take the parameter's
// id; the two need not be equal.
int32_t BridgeEditControllerGetParameterInfo(uintptr_t componentID, int32_t index, abi::ParameterInfo* info) noexcept;
// `string` is a VST3 String128, so the caller provides room for 128 char16_t, including the
// terminator.
int32_t BridgeEditControllerGetParamStringByValue(uintptr_t componentID, uint32_t id, double valueNormalized,
                                                  char16_t* string) noexcept;
int32_t BridgeEditControllerGetParamValueByString(uintptr_t componentID, uint32_t id, const char16_t* string,
                                                  double* valueNormalized) noexcept;
// There is no result code here: an unknown instance gives 0, which can also be a real plain value.
double BridgeEditControllerNormalizedParamToPlain(uintptr_t componentID, uint32_t id, double valueNormalized) noexcept;
double BridgeEditControllerPlainParamToNormalized(uintptr_t componentID, uint32_t id, double plainValue) noexcept;
double BridgeEditControllerGetParamNormalized(uintptr_t componentID, uint32_t id) noexcept;
int32_t BridgeEditControllerSetParamNormalized(uintptr_t componentID, uint32_t id, double value) noexcept;
// Null takes the handler off. The host's handler is told of the begin, perform and end of each
// edit made in the editor.
int32_t BridgeEditControllerSetComponentHandler(uintptr_t componentID, abi::IComponentHandler* handler) noexcept;

// IMidiMapping.
int32_t BridgeHasMIDIControllerMapping(uintptr_t componentID) noexcept;
// The result code tells whether the controller is mapped, since 0 in `id` can be a real parameter.
int32_t BridgeGetMIDIControllerAssignment(uintptr_t componentID, int32_t busIndex, int16_t channel,
                                          int16_t controller, uint32_t* id) noexcept;

// IUnitInfo.
int32_t BridgeFactoryProgramListCount(uintptr_t componentID) noexcept;
int32_t BridgeFactoryProgramListInfo(uintptr_t componentID, abi::ProgramListInfo* info) noexcept;
// `index` counts programs within the list `listID`, and `name` is again a String128 buffer.
int32_t BridgeFactoryProgramName(uintptr_t componentID, int32_t listID, int32_t index, char16_t* name) noexcept;

}  // namespace korvan::plugin
