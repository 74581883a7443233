// A small VST3 host for the tests: it loads a built module with dlopen and
// reaches it only through the exported functions and the objects' tables.
// Its interface identifiers are its own (iids.h), not the module's; of the
// module's headers it takes only the record and table layouts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvan/bridge/testhost/iids.h"
#include "korvan/pkg/vst3/abi.h"

namespace korvan::testhost {

using namespace korvan::vst3::abi;

struct Module {
  void* handle = nullptr;
  IPluginFactory* (*getFactory)() = nullptr;
  bool (*entry)(void*) = nullptr;
  bool (*exit)() = nullptr;
};
// Loads the module (once per process; the module is never unloaded).
Module& LoadModule(const char* path);

// An IBStream over memory, with switchable failures and the lies of a
// hostile host.
struct MemStream {
  IBStream face;
  std::vector<uint8_t> data;
  int64_t pos = 0;
  bool failSeek = false;
  int32_t acceptAtMost = -1;  // a write takes at most this many bytes
  // Lies: tell answers `tellAnswer`; a seek from the end answers `endAnswer`
  // (the stream still moves to its real end); a read reports
  // claimRead(asked, copied) bytes; read number `failReadAt` (from 0) fails.
  std::optional<int64_t> tellAnswer, endAnswer;
  int32_t (*claimRead)(int32_t asked, int32_t copied) = nullptr;
  int failReadAt = -1;
  int reads = 0;
  int32_t largestAsk = 0;  // the largest count a read asked for
  MemStream();
};

// The parameter changes of one block: queues of points.
struct ParamQueue {
  IParamValueQueue face;
  uint32_t id = 0;
  std::vector<std::pair<int32_t, double>> points;
  ParamQueue();
};
struct ParamChanges {
  IParameterChanges face;
  std::vector<ParamQueue> queues;
  ParamChanges();
  void Add(uint32_t id, int32_t offset, double value);
};

struct EventList {
  IEventList face;
  std::vector<Event> events;
  EventList();
  void NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity);
};

// Counts its references and records the calls it receives.
struct Handler {
  IComponentHandler face;
  int32_t refs = 1;
  std::vector<std::string> calls;
  Handler();
};

// One instance with its faces (each holding one reference).
struct Instance {
  IComponent* component = nullptr;
  IAudioProcessor* audio = nullptr;
  IEditController* controller = nullptr;
  IUnitInfo* units = nullptr;
  ~Instance();
};
Instance Create(IPluginFactory* factory, const char cid[16]);
// The instance of the factory's class at `index`; no faces when the factory
// lists no class there.
Instance CreateAt(IPluginFactory* factory, int32_t index);

// The class identifier a host expects for a class's identifier string: its
// MD5 digest with the UUID version-4 and variant bits.
std::array<char, 16> ClassIDOf(const char* id);

// Brings `in` to processing as a host does: initialize, setupProcessing for
// 32-bit blocks of at most `maxBlock` samples at 48 kHz, setActive and
// setProcessing, stopping at the first call that does not answer kResultOk.
// Answers "" when all did, else which call failed and what it answered.
// `aroundSetup`, when given, is called with true just before setupProcessing
// and with false just after it (a test measuring that one call).
std::string StartProcessing(Instance& in, int32_t maxBlock, void (*aroundSetup)(bool before) = nullptr);

// Host buffers for one block of `inputs`/`outputs` buses of the given widths.
struct Block {
  std::vector<std::vector<std::vector<float>>> in, out;
  std::vector<std::vector<float*>> inPtrs, outPtrs;
  std::vector<AudioBusBuffers> inBuses, outBuses;
  ProcessData data{};
  Block(std::vector<int> inWidths, std::vector<int> outWidths, int32_t samples);
};

std::u16string U16(const char16_t* s);

}  // namespace korvan::testhost
