// The VST3 C binary interface as this module meets it on Linux x86-64.
//
// Objects are records whose first word points at a table of functions; every
// function takes the object as its first argument (System V calling
// convention, no stdcall). The first three slots of every table are
// FUnknown's and take the object as an FUnknown, so any interface can be
// queried, counted and released as one. A function stored in a slot has
// exactly the slot's type (a call through a pointer of another function type
// is undefined): it takes the interface the slot declares and finds its own
// record with recordOf. Records use natural alignment: the published
// interfaces pack their structures only on Windows and macOS. Interface
// identifiers are 16 bytes whose four 32-bit words are each stored
// big-endian: the COM-compatible layout is a Windows matter.
//
// Only the slots this module calls or serves are given real signatures; the
// rest of a table is still declared so the slot numbers stay right.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvan::vst3::abi {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using TSamples = int64_t;
using FIDString = const char*;
using TUID = char[16];

// Result codes.
inline constexpr tresult kNoInterface = -1;
// Success is zero and kResultFalse is positive, so neither a truth test nor a sign test tells
// success from failure; compare with kResultOk.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// A 16-byte interface or class identifier.
using UID = std::array<uint8_t, 16>;

// The identifier written as four 32-bit words, each stored big-endian.
constexpr UID MakeUID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4) {
  // Shifting writes the bytes out by value, so the result doesn't depend on the machine's byte
  // order: 0x22888DDB becomes 22, 88, 8D, DB.
  UID u{};
  const uint32_t w[4] = {l1, l2, l3, l4};
  for (int i = 0; i < 4; ++i) {
    u[i * 4 + 0] = static_cast<uint8_t>(w[i] >> 24);
    u[i * 4 + 1] = static_cast<uint8_t>(w[i] >> 16);
    u[i * 4 + 2] = static_cast<uint8_t>(w[i] >> 8);
    u[i * 4 + 3] = static_cast<uint8_t>(w[i]);
  }
  return u;
}

// Whether the 16 bytes at `iid` are the identifier `u`. A null `iid` is no match.
bool SameUID(const void* iid, const UID& u) noexcept;

// Most of these bytes are zero, the first eight included, so identifiers must be compared by
// length and never as C strings.
inline constexpr UID kFUnknownIID = MakeUID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// No table is declared for this one: its initialize and terminate are the first slots after
// FUnknown's in both IComponent and IEditController, so either can answer for it.
inline constexpr UID kIPluginBaseIID = MakeUID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr UID kIPluginFactoryIID = MakeUID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr UID kIComponentIID = MakeUID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr UID kIAudioProcessorIID = MakeUID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr UID kIEditControllerIID = MakeUID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr UID kIMidiMappingIID = MakeUID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr UID kIUnitInfoIID = MakeUID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr UID kIBStreamIID = MakeUID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr UID kIComponentHandlerIID = MakeUID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr UID kIComponentHandler2IID = MakeUID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr UID kIUnitHandlerIID = MakeUID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);

// Records.

struct PFactoryInfo {
  // The texts are fixed arrays, so a writer must cut long strings and keep room for the
  // terminator. Their sizes add up to 64 + 256 + 128 = 448, where flags begins.
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};
inline constexpr int32_t kFactoryUnicode = 16;

struct PClassInfo {
  // Sixteen raw bytes with no terminator, unlike the two texts below; copy it by size.
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
};
inline constexpr int32_t kManyInstances = 0x7FFFFFFF;

// Strings here are 128 UTF-16 units, or 256 bytes, which moves busType to 12 + 256 = 268.
struct BusInfo {
  int32_t mediaType;
  int32_t direction;
  int32_t channelCount;
  String128 name;
  int32_t busType;
  uint32_t flags;
};

struct RoutingInfo {
  int32_t mediaType;
  int32_t busIndex;
  int32_t channel;
};

// The id is the parameter's lasting name in the other calls, while its index just serves to list
// parameters. Three strings after the id end at 4 + 3 * 256 = 772, and stepCount fills the gap up
// to 776, so the double needs no padding.
struct ParameterInfo {
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts the steps between values, not the values: 0 means continuous and 1 means a switch with
  // two positions.
  int32_t stepCount;
  ParamValue defaultNormalizedValue;
  int32_t unitId;
  int32_t flags;
};

// The id and the position in the list of lists are different numbers: getProgramListInfo takes the
// position, getProgramName the id.
struct ProgramListInfo {
  int32_t id;
  String128 name;
  int32_t programCount;
};

struct UnitInfo {
  int32_t id;
  int32_t parentUnitId;
  String128 name;
  // Refers to the id of a ProgramListInfo, which ties a unit to its programs.
  int32_t programListId;
};

// Holds edges and not a size: the width is right - left and the height bottom - top.
struct ViewRect {
  int32_t left, top, right, bottom;
};

// Three 4-byte fields end at 12, so 4 bytes of padding precede sampleRate at 16. The block limit
// set here bounds numSamples in later process calls.
struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  double sampleRate;
};

struct AudioBusBuffers {
  int32_t numChannels;
  // One bit per channel, with bit 0 for channel 0; a set bit marks that channel as silent.
  uint64_t silenceFlags;
  // Both members share the same word; symbolicSampleSize in ProcessData says which one to read.
  // Each points to an array of numChannels channel pointers.
  union {
    float** channelBuffers32;
    double** channelBuffers64;
  };
};

// Four bytes in all, so in ProcessContext it fills 88 to 92 and smpteOffsetSubframes follows
// directly.
struct Chord {
  uint8_t keyNote;
  uint8_t rootNote;
  int16_t chordMask;
};

struct FrameRate {
  uint32_t framesPerSecond;
  uint32_t flags;
};

// A snapshot of the host's transport for one block. Most fields mean something just when their bit
// in state is set, so test the bit before reading. The last field ends at 108, and the 8-byte
// alignment of the doubles rounds the size to 112.
struct ProcessContext {
  uint32_t state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64_t systemTime;
  TSamples continousTimeSamples;
  double projectTimeMusic;
  double barPositionMusic;
  double cycleStartMusic;
  double cycleEndMusic;
  double tempo;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  Chord chord;
  int32_t smpteOffsetSubframes;
  FrameRate frameRate;
  int32_t samplesToNextClock;
};

// ProcessContext state bits.
inline constexpr uint32_t kPlaying = 0x2;
// Says that looping is switched on; whether the cycle start and end hold values is a separate
// question, answered by kCycleValid.
inline constexpr uint32_t kCycleActive = 0x4;
inline constexpr uint32_t kRecording = 0x8;
// The bits combine: a state of 0x402 means playing with a usable tempo, but with no usable musical
// position.
inline constexpr uint32_t kProjectTimeMusicValid = 0x200;
inline constexpr uint32_t kTempoValid = 0x400;
inline constexpr uint32_t kBarPositionValid = 0x800;
inline constexpr uint32_t kCycleValid = 0x1000;
inline constexpr uint32_t kTimeSigValid = 0x2000;
// Covers samplesToNextClock, as the next bit covers continousTimeSamples.
inline constexpr uint32_t kClockValid = 0x8000;
inline constexpr uint32_t kContTimeValid = 0x20000;

// The fields stand in another order than in NoteOffEvent: velocity is at 8 here and at 4 there, so
// reading an event through the wrong member gives wrong values without any error.
struct NoteOnEvent {
  int16_t channel;
  int16_t pitch;
  float tuning;
  float velocity;
  int32_t length;
  int32_t noteId;
};

struct NoteOffEvent {
  int16_t channel;
  int16_t pitch;
  float velocity;
  // Pairs this event with the note-on that carried the same id; a host without note ids sends -1,
  // and then channel and pitch must do.
  int32_t noteId;
  float tuning;
};

// The largest member of the published event union is 24 bytes with pointer
// alignment (the note-expression text event).
struct EventBytes {
  // This member sets the size and alignment of the union in Event. Without it the union would
  // start at 20 and Event would shrink from 48 to 40 bytes, so stepping through an array of events
  // would go wrong.
  uint8_t bytes[16];
  const void* pointer;
};

struct Event {
  int32_t busIndex;
  // Counted in samples from the start of the current block.
  int32_t sampleOffset;
  double ppqPosition;
  uint16_t flags;
  // Chooses the union member: kNoteOnEvent for noteOn and kNoteOffEvent for noteOff. Check it
  // before touching the union.
  uint16_t type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    EventBytes raw;
  };
};
inline constexpr uint16_t kNoteOnEvent = 0;
inline constexpr uint16_t kNoteOffEvent = 1;

// Declared early because ProcessData holds pointers to both, and a pointer needs no full
// definition.
struct IParameterChanges;
struct IEventList;

// Everything one process call works on. Five 4-byte fields end at 20, padding brings the first
// pointer to 24, and seven pointers make 24 + 56 = 80 bytes. A host may pass zero samples just to
// deliver parameter changes, and processContext may be null.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

// Values for symbolicSampleSize, which selects float or double channel buffers.
inline constexpr int32_t kSample32 = 0;
inline constexpr int32_t kSample64 = 1;

// Interfaces. Each is a record whose first word is its table.

struct FUnknown;

// The record behind an interface pointer that the record handed out (its
// first word is the table, or its face's record begins with it).
template <class Record, class Interface>
Record* recordOf(Interface* self) noexcept {
  // The cast doesn't move the address, so the interface must sit at offset 0 of Record; at any
  // other offset the result would point at the wrong bytes.
  return reinterpret_cast<Record*>(self);
}

// Any interface as the FUnknown its table begins with.
template <class Interface>
FUnknown* unknownOf(Interface* self) noexcept {
  // Works because the three shared slots come first in each table. It changes no reference count,
  // so the result lives no longer than the pointer passed in.
  return reinterpret_cast<FUnknown*>(self);
}

// One macro spells the shared slots, so their order can't drift between tables. The last one has
// no semicolon; the place of use adds it. A successful queryInterface hands out a counted
// reference, which the caller must release.
#define KORVAN_VST3_FUNKNOWN_SLOTS                                      \
  tresult (*queryInterface)(FUnknown * self, const char* iid, void** obj); \
  uint32_t (*addRef)(FUnknown * self);                                     \
  uint32_t (*release)(FUnknown * self)

struct FUnknownVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
};
struct FUnknown {
  const FUnknownVtbl* vtbl;
};

struct IBStream;
struct IBStreamVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // May deliver fewer bytes than asked, so use the count in numBytesRead rather than the result
  // code alone.
  tresult (*read)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
  tresult (*write)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
  // The mode says what pos is measured from, and the new absolute position comes back through
  // result.
  tresult (*seek)(IBStream* self, int64_t pos, int32_t mode, int64_t* result);
  tresult (*tell)(IBStream* self, int64_t* pos);
};
struct IBStream {
  const IBStreamVtbl* vtbl;
};

struct IPluginFactory;
struct IPluginFactoryVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*getFactoryInfo)(IPluginFactory* self, PFactoryInfo* info);
  // Returns a plain number and not a result code; valid indexes for getClassInfo run from 0 to one
  // less.
  int32_t (*countClasses)(IPluginFactory* self);
  tresult (*getClassInfo)(IPluginFactory* self, int32_t index, PClassInfo* info);
  // Both identifiers are 16 raw bytes in spite of the string type. Treating them as text fails at
  // the first zero byte: kFUnknownIID would look like an empty string.
  tresult (*createInstance)(IPluginFactory* self, FIDString cid, FIDString iid, void** obj);
};
struct IPluginFactory {
  const IPluginFactoryVtbl* vtbl;
};

struct IComponent;
struct IComponentVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // Must succeed before the other calls are made, with terminate as its counterpart before the
  // last release.
  tresult (*initialize)(IComponent* self, FUnknown* context);
  tresult (*terminate)(IComponent* self);
  // Writes 16 bytes with no terminator, so the caller's buffer must hold a full TUID.
  tresult (*getControllerClassId)(IComponent* self, char* classId);
  tresult (*setIoMode)(IComponent* self, int32_t mode);
  int32_t (*getBusCount)(IComponent* self, int32_t type, int32_t dir);
  tresult (*getBusInfo)(IComponent* self, int32_t type, int32_t dir, int32_t index, BusInfo* bus);
  tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* in, RoutingInfo* out);
  tresult (*activateBus)(IComponent* self, int32_t type, int32_t dir, int32_t index, TBool state);
  // Switches the component on after setup and off again before the setup changes; a nonzero state
  // means on.
  tresult (*setActive)(IComponent* self, TBool state);
  tresult (*setState)(IComponent* self, IBStream* state);
  tresult (*getState)(IComponent* self, IBStream* state);
};
struct IComponent {
  const IComponentVtbl* vtbl;
};

struct IAudioProcessor;
struct IAudioProcessorVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32_t numIns,
                                SpeakerArrangement* outputs, int32_t numOuts);
  tresult (*getBusArrangement)(IAudioProcessor* self, int32_t dir, int32_t index, SpeakerArrangement* arr);
  // Answers yes with kResultOk, which is 0, so using the result as a truth value turns the answer
  // round.
  tresult (*canProcessSampleSize)(IAudioProcessor* self, int32_t symbolicSampleSize);
  uint32_t (*getLatencySamples)(IAudioProcessor* self);
  // Belongs before setActive switches the component on, since the sample rate and largest block
  // decide what it has to allocate.
  tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
  tresult (*setProcessing)(IAudioProcessor* self, TBool state);
  // Runs on the audio thread with a deadline, so an implementation should not lock, allocate or
  // wait.
  tresult (*process)(IAudioProcessor* self, ProcessData* data);
  uint32_t (*getTailSamples)(IAudioProcessor* self);
};
struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
};

// IComponentHandler is completed further down; IPlugView stays incomplete here, so this header
// lets it be passed as a pointer but not called.
struct IComponentHandler;
struct IPlugView;
struct IEditController;
struct IEditControllerVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*initialize)(IEditController* self, FUnknown* context);
  tresult (*terminate)(IEditController* self);
  // Takes the component's saved state, so the controller can show matching values; setState and
  // getState below deal with the controller's own data.
  tresult (*setComponentState)(IEditController* self, IBStream* state);
  tresult (*setState)(IEditController* self, IBStream* state);
  tresult (*getState)(IEditController* self, IBStream* state);
  int32_t (*getParameterCount)(IEditController* self);
  // The one parameter call here that takes a position; the calls below take the ParamID found in
  // info.
  tresult (*getParameterInfo)(IEditController* self, int32_t index, ParameterInfo* info);
  // No length is passed: the buffer is a String128, so at most 127 units and a terminator fit.
  tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue value, char16* string);
  tresult (*getParamValueByString)(IEditController* self, ParamID id, char16* string, ParamValue* value);
  // The value comes back directly, which leaves no room to report an unknown id.
  ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id, ParamValue value);
  ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plain);
  ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
  tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
  // Hands a new reference to the caller, or null when there is no view of that name.
  IPlugView* (*createView)(IEditController* self, FIDString name);
};
struct IEditController {
  const IEditControllerVtbl* vtbl;
};

struct IMidiMapping;
struct IMidiMappingVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // The id is set just when the result is kResultOk; any other result means that the controller
  // number has no parameter on that channel.
  tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32_t busIndex, int16_t channel,
                                         int16_t midiControllerNumber, ParamID* id);
};
struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
};

struct IUnitInfo;
struct IUnitInfoVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // Counts units, whose positions go to getUnitInfo; selectUnit instead takes the id found there.
  int32_t (*getUnitCount)(IUnitInfo* self);
  tresult (*getUnitInfo)(IUnitInfo* self, int32_t unitIndex, UnitInfo* info);
  int32_t (*getProgramListCount)(IUnitInfo* self);
  tresult (*getProgramListInfo)(IUnitInfo* self, int32_t listIndex, ProgramListInfo* info);
  // Takes the list's id and then a position within the list, from 0 to programCount - 1. The name
  // buffer is again a String128 with no length passed.
  tresult (*getProgramName)(IUnitInfo* self, int32_t listId, int32_t programIndex, char16* name);
  tresult (*getProgramInfo)(IUnitInfo* self, int32_t listId, int32_t programIndex, const char* attributeId,
                            char16* attributeValue);
  tresult (*hasProgramPitchNames)(IUnitInfo* self, int32_t listId, int32_t programIndex);
  tresult (*getProgramPitchName)(IUnitInfo* self, int32_t listId, int32_t programIndex, int16_t midiPitch,
                                 char16* name);
  int32_t (*getSelectedUnit)(IUnitInfo* self);
  tresult (*selectUnit)(IUnitInfo* self, int32_t unitId);
  tresult (*getUnitByBus)(IUnitInfo* self, int32_t type, int32_t dir, int32_t busIndex, int32_t channel,
                          int32_t* unitId);
  tresult (*setUnitProgramData)(IUnitInfo* self, int32_t listOrUnitId, int32_t programIndex, IBStream* data);
};
struct IUnitInfo {
  const IUnitInfoVtbl* vtbl;
};

// The changes of one parameter within one block, as points in order of sample offset.
struct IParamValueQueue;
struct IParamValueQueueVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  ParamID (*getParameterId)(IParamValueQueue* self);
  int32_t (*getPointCount)(IParamValueQueue* self);
  // The offset and value are C++ references in the published interface; on this platform a
  // reference is passed as a pointer, so the call is the same.
  tresult (*getPoint)(IParamValueQueue* self, int32_t index, int32_t* sampleOffset, ParamValue* value);
  tresult (*addPoint)(IParamValueQueue* self, int32_t sampleOffset, ParamValue value, int32_t* index);
};
struct IParamValueQueue {
  const IParamValueQueueVtbl* vtbl;
};

struct IParameterChangesVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  int32_t (*getParameterCount)(IParameterChanges* self);
  IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32_t index);
  // Returns the queue for this id and writes its position to index, so points can then be added to
  // it. The id itself is passed by address.
  IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32_t* index);
};
struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
};

struct IEventListVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  int32_t (*getEventCount)(IEventList* self);
  // Fills the caller's Event, so the caller supplies the storage and must check the result before
  // reading it.
  tresult (*getEvent)(IEventList* self, int32_t index, Event* e);
  tresult (*addEvent)(IEventList* self, Event* e);
};
struct IEventList {
  const IEventListVtbl* vtbl;
};

struct IComponentHandlerVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  // Opens one gesture on a parameter: performEdit calls follow, and endEdit closes it, which lets
  // the host record the whole as a single change.
  tresult (*beginEdit)(IComponentHandler* self, ParamID id);
  tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(IComponentHandler* self, ParamID id);
  tresult (*restartComponent)(IComponentHandler* self, int32_t flags);
};
struct IComponentHandler {
  const IComponentHandlerVtbl* vtbl;
};
// Bits for restartComponent, which can be joined: latency and titles together are 8 | 16 = 24.
inline constexpr int32_t kLatencyChanged = 8;
inline constexpr int32_t kParamTitlesChanged = 16;

// A separate interface that a host may lack, so ask for it with queryInterface and cope with a
// refusal.
struct IComponentHandler2;
struct IComponentHandler2Vtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*setDirty)(IComponentHandler2* self, TBool state);
  tresult (*requestOpenEditor)(IComponentHandler2* self, FIDString name);
  // Edits made before the matching finishGroupEdit count as one step, so each start needs its
  // finish.
  tresult (*startGroupEdit)(IComponentHandler2* self);
  tresult (*finishGroupEdit)(IComponentHandler2* self);
};
struct IComponentHandler2 {
  const IComponentHandler2Vtbl* vtbl;
};

struct IUnitHandler;
struct IUnitHandlerVtbl {
  KORVAN_VST3_FUNKNOWN_SLOTS;
  tresult (*notifyUnitSelection)(IUnitHandler* self, int32_t unitId);
  // Names the list by id; a programIndex of -1 stands for the whole list.
  tresult (*notifyProgramListChange)(IUnitHandler* self, int32_t listId, int32_t programIndex);
};
struct IUnitHandler {
  const IUnitHandlerVtbl* vtbl;
};

#undef KORVAN_VST3_FUNKNOWN_SLOTS

// Layout checks against the published Linux x86-64 sizes and offsets.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 &&
              offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
              offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
// 788 plus the 4 bytes of flags gives 792, already a multiple of 8, so no padding follows.
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
              offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
              offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ViewRect) == 16);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 && offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 && offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);
// The header fields end at 20, and the pointer inside EventBytes pushes the union to 24; 24 + 24
// makes 48.
static_assert(sizeof(Event) == 48 && offsetof(Event, sampleOffset) == 4 && offsetof(Event, ppqPosition) == 8 &&
              offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
static_assert(sizeof(NoteOnEvent) == 20 && offsetof(NoteOnEvent, velocity) == 8 && offsetof(NoteOnEvent, noteId) == 16);
static_assert(sizeof(NoteOffEvent) == 16 && offsetof(NoteOffEvent, velocity) == 4 && offsetof(NoteOffEvent, tuning) == 12);
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 && offsetof(ProcessContext, continousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 && offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, frameRate) == 96 && offsetof(ProcessContext, samplesToNextClock) == 104);
// The slot counts include the three shared ones: 3 + 11 here, then 3 + 8, 3 + 15 and 3 + 12. An
// added or dropped slot stops the build, but two swapped slots would still pass.
static_assert(sizeof(IComponentVtbl) == 14 * sizeof(void*));
static_assert(sizeof(IAudioProcessorVtbl) == 11 * sizeof(void*));
static_assert(sizeof(IEditControllerVtbl) == 18 * sizeof(void*));
static_assert(sizeof(IUnitInfoVtbl) == 15 * sizeof(void*));

}  // namespace korvan::vst3::abi
