/*
 * Plays the host for tests of a plug-in module. LoadModule opens the shared library, Create and
 * CreateAt obtain an instance and its faces from the factory, and StartProcessing brings it to the
 * running state. The stream, parameter, event and handler classes are host objects whose tables of
 * plain functions find the C++ object again from the face pointer. Block owns the audio buffers
 * and lays out the process data that points into them.
 */
#include "korvan/bridge/testhost/host.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvan::testhost {

Module& LoadModule(const char* path) {
  // The static is filled once per process: the first path decides, and later calls return the same
  // module whatever path they pass.
  static Module m = [&] {
    Module mod;
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a test, and
    // RTLD_LOCAL keeps the module's symbols from being used to resolve libraries loaded later.
    mod.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (mod.handle == nullptr) {
      std::fprintf(stderr, "dlopen %s: %s\n", path, dlerror());
      std::abort();
    }
    mod.getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(mod.handle, "GetPluginFactory"));
    mod.entry = reinterpret_cast<bool (*)(void*)>(dlsym(mod.handle, "ModuleEntry"));
    mod.exit = reinterpret_cast<bool (*)()>(dlsym(mod.handle, "ModuleExit"));
    return mod;
  }();
  return m;
}

namespace {
// The cast is right only while the face is at the very start of T.
template <class T, class F>
T* self(F* face) {
  return reinterpret_cast<T*>(face);
}
// FUnknown slots of host objects that live on the test's stack.
tresult noInterface(FUnknown*, const char*, void** obj) {
  if (obj) *obj = nullptr;
  return kNoInterface;
}
// The count is constant because scope, not references, ends these objects; a release frees
// nothing.
uint32_t oneRef(FUnknown*) { return 1; }
// Element i of a host list, or null when the module asks past either end.
template <class List>
auto* elementAt(List& list, int32_t i) {
  // The sign is tested before the cast, which would turn -1 into a huge index. In a list of 3,
  // index 2 gives the last element, while 3 and -1 give null.
  return i < 0 || static_cast<size_t>(i) >= list.size() ? nullptr : &list[static_cast<size_t>(i)];
}
}  // namespace

// An in-memory stream that can also misbehave on request: its fields make a chosen read fail,
// shorten writes, fail seeks, or report positions and counts that are not the real ones.
MemStream::MemStream() {
  static const IBStreamVtbl t = {
      noInterface,
      oneRef,
      oneRef,
      [](IBStream* s, void* buf, int32_t n, int32_t* got) -> tresult {
        auto* m = self<MemStream>(s);
        m->largestAsk = std::max(m->largestAsk, n);
        // Reads are numbered from 0, so failReadAt = 0 fails the first. The failing read is
        // counted as well, and later ones work again.
        if (m->reads++ == m->failReadAt) return kResultFalse;
        // Limits the copy to the bytes present. With 10 bytes, position 8 and n = 4, left is 2, so
        // 2 bytes are copied; the next read gets 0 and still answers kResultOk. A position past
        // the end makes left negative, which the max turns into 0.
        const int64_t left = m->pos < 0 ? 0 : static_cast<int64_t>(m->data.size()) - m->pos;
        const auto k = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
        if (k > 0) std::memcpy(buf, m->data.data() + m->pos, static_cast<size_t>(k));
        m->pos += k;
        // claimRead changes the reported count alone; the bytes copied and the position stay true.
        if (got) *got = m->claimRead != nullptr ? m->claimRead(n, k) : k;
        return kResultOk;
      },
      [](IBStream* s, void* buf, int32_t n, int32_t* wrote) -> tresult {
        auto* m = self<MemStream>(s);
        // With acceptAtMost = 3, a write of 8 bytes stores 3 and reports 3. A negative value sets
        // no limit.
        const int32_t k = m->acceptAtMost >= 0 ? std::min(n, m->acceptAtMost) : n;
        // The buffer only grows, so writing over the middle keeps the bytes behind it.
        if (m->data.size() < static_cast<size_t>(m->pos + k)) m->data.resize(static_cast<size_t>(m->pos + k));
        std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(k));
        m->pos += k;
        if (wrote) *wrote = k;
        return kResultOk;
      },
      [](IBStream* s, int64_t p, int32_t mode, int64_t* result) -> tresult {
        auto* m = self<MemStream>(s);
        if (m->failSeek) return kResultFalse;
        // Mode 0 counts from the start, 1 from the current position, and the rest from the end:
        // with 10 bytes, mode 2 and p = -4 give 6. The result is not clamped.
        m->pos = mode == 0 ? p : mode == 1 ? m->pos + p : static_cast<int64_t>(m->data.size()) + p;
        // endAnswer replaces just the answer to a seek from the end. The real position is kept, so
        // reads still deliver only the bytes held.
        if (result) *result = mode == 2 && m->endAnswer ? *m->endAnswer : m->pos;
        return kResultOk;
      },
      [](IBStream* s, int64_t* p) -> tresult {
        auto* m = self<MemStream>(s);
        // failSeek covers tell as well, so a module cannot learn the position this way either.
        if (m->failSeek) return kResultFalse;
        *p = m->tellAnswer.value_or(m->pos);
        return kResultOk;
      },
  };
  face.vtbl = &t;
}

// The module can read the points but not add any: the last slot answers kResultFalse.
ParamQueue::ParamQueue() {
  static const IParamValueQueueVtbl t = {
      noInterface,
      oneRef,
      oneRef,
      [](IParamValueQueue* q) -> ParamID { return self<ParamQueue>(q)->id; },
      [](IParamValueQueue* q) -> int32_t { return static_cast<int32_t>(self<ParamQueue>(q)->points.size()); },
      [](IParamValueQueue* q, int32_t i, int32_t* offset, ParamValue* value) -> tresult {
        const auto* point = elementAt(self<ParamQueue>(q)->points, i);
        if (point == nullptr) return kInvalidArgument;
        *offset = point->first;
        *value = point->second;
        return kResultOk;
      },
      [](IParamValueQueue*, int32_t, ParamValue, int32_t*) -> tresult { return kResultFalse; },
  };
  face.vtbl = &t;
}

// The list is read-only for the module too, since asking it for a new queue gives null.
ParamChanges::ParamChanges() {
  static const IParameterChangesVtbl t = {
      noInterface,
      oneRef,
      oneRef,
      [](IParameterChanges* c) -> int32_t { return static_cast<int32_t>(self<ParamChanges>(c)->queues.size()); },
      [](IParameterChanges* c, int32_t i) -> IParamValueQueue* {
        ParamQueue* queue = elementAt(self<ParamChanges>(c)->queues, i);
        return queue == nullptr ? nullptr : &queue->face;
      },
      [](IParameterChanges*, const ParamID*, int32_t*) -> IParamValueQueue* { return nullptr; },
  };
  face.vtbl = &t;
}

// Keeps one queue per parameter id. Adding ids 1, 2 and 1 again gives two queues, the first with
// two points. Points stay in call order and are not sorted, so add them by rising offset.
void ParamChanges::Add(uint32_t id, int32_t offset, double value) {
  for (auto& q : queues) {
    if (q.id == id) {
      q.points.push_back({offset, value});
      return;
    }
  }
  queues.emplace_back();
  queues.back().id = id;
  queues.back().points.push_back({offset, value});
}

// Serves as input and as output: the add slot appends a copy of the module's event, which a test
// then finds in `events`.
EventList::EventList() {
  static const IEventListVtbl t = {
      noInterface,
      oneRef,
      oneRef,
      [](IEventList* l) -> int32_t { return static_cast<int32_t>(self<EventList>(l)->events.size()); },
      [](IEventList* l, int32_t i, Event* e) -> tresult {
        const Event* event = elementAt(self<EventList>(l)->events, i);
        if (event == nullptr) return kInvalidArgument;
        *e = *event;
        return kResultOk;
      },
      [](IEventList* l, Event* e) -> tresult {
        self<EventList>(l)->events.push_back(*e);
        return kResultOk;
      },
  };
  face.vtbl = &t;
}

void EventList::NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
  Event e{};
  e.sampleOffset = offset;
  e.type = 0;
  e.noteOn.channel = channel;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  // A note id of -1 says that the host assigned none.
  e.noteOn.noteId = -1;
  events.push_back(e);
}

// Unlike the other host objects, this one answers queries and really counts references, so a test
// can see whether the module let go. Reaching zero still frees nothing.
Handler::Handler() {
  static const IComponentHandlerVtbl t = {
      [](FUnknown* h, const char* iid, void** obj) -> tresult {
        // Interface ids are 16 raw bytes that may contain zeros, so a string comparison would not
        // do.
        if (std::memcmp(iid, iidFUnknown, 16) == 0 || std::memcmp(iid, iidIComponentHandler, 16) == 0) {
          ++self<Handler>(h)->refs;
          *obj = h;
          return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
      },
      [](FUnknown* h) -> uint32_t { return static_cast<uint32_t>(++self<Handler>(h)->refs); },
      [](FUnknown* h) -> uint32_t { return static_cast<uint32_t>(--self<Handler>(h)->refs); },
      [](IComponentHandler* h, ParamID id) -> tresult {
        self<Handler>(h)->calls.push_back("begin " + std::to_string(id));
        return kResultOk;
      },
      [](IComponentHandler* h, ParamID id, ParamValue v) -> tresult {
        // std::to_string prints six decimals, so parameter 1 at 0.75 is logged as "perform 1
        // 0.750000".
        self<Handler>(h)->calls.push_back("perform " + std::to_string(id) + " " + std::to_string(v));
        return kResultOk;
      },
      [](IComponentHandler* h, ParamID id) -> tresult {
        self<Handler>(h)->calls.push_back("end " + std::to_string(id));
        return kResultOk;
      },
      [](IComponentHandler* h, int32_t flags) -> tresult {
        self<Handler>(h)->calls.push_back("restart " + std::to_string(flags));
        return kResultOk;
      },
  };
  face.vtbl = &t;
}

// Each face obtained here holds its own reference, which ~Instance gives back. If the factory
// refuses, no face is requested.
Instance Create(IPluginFactory* factory, const char cid[16]) {
  Instance in;
  void* obj = nullptr;
  if (factory->vtbl->createInstance(factory, cid, iidIComponent, &obj) != kResultOk) return in;
  in.component = static_cast<IComponent*>(obj);
  // The result is not looked at, so a face the module lacks becomes null only because the module's
  // query clears `obj` on a miss.
  in.component->vtbl->queryInterface(unknownOf(in.component), iidIAudioProcessor, &obj);
  in.audio = static_cast<IAudioProcessor*>(obj);
  in.component->vtbl->queryInterface(unknownOf(in.component), iidIEditController, &obj);
  in.controller = static_cast<IEditController*>(obj);
  // Program lists are optional, so `units` is set only when the query succeeds.
  if (in.component->vtbl->queryInterface(unknownOf(in.component), iidIUnitInfo, &obj) == kResultOk) {
    in.units = static_cast<IUnitInfo*>(obj);
  }
  return in;
}

Instance CreateAt(IPluginFactory* factory, int32_t index) {
  PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory, index, &info) != kResultOk) return {};
  return Create(factory, info.cid);
}

// Derives a class id from its text name: the MD5 digest with the UUID version and variant bits
// forced in. A byte 6 of 0xAB becomes 0x4B, and a byte 8 of 0xFF becomes 0xBF.
std::array<char, 16> ClassIDOf(const char* id) {
  unsigned char d[16];
  unsigned int len = 0;
  EVP_Digest(id, std::strlen(id), d, &len, EVP_md5(), nullptr);
  d[6] = static_cast<unsigned char>((d[6] & 0x0F) | 0x40);
  d[8] = static_cast<unsigned char>((d[8] & 0x3F) | 0x80);
  std::array<char, 16> out;
  std::memcpy(out.data(), d, 16);
  return out;
}

// Keeps the order VST3 asks for: initialise, set up while inactive, activate, then start
// processing. It stops at the first refusal and names that call; an empty string means success.
std::string StartProcessing(Instance& in, int32_t maxBlock, void (*aroundSetup)(bool before)) {
  auto failed = [](const char* call, tresult r) { return std::string(call) + " answered " + std::to_string(r); };
  if (tresult r = in.component->vtbl->initialize(in.component, nullptr); r != kResultOk) return failed("initialize", r);
  ProcessSetup setup{0, kSample32, maxBlock, 48000.0};
  if (aroundSetup != nullptr) aroundSetup(true);
  const tresult set = in.audio->vtbl->setupProcessing(in.audio, &setup);
  // Called before the result is examined, so the hook gets its closing call even when setup fails.
  if (aroundSetup != nullptr) aroundSetup(false);
  if (set != kResultOk) return failed("setupProcessing", set);
  if (tresult r = in.component->vtbl->setActive(in.component, 1); r != kResultOk) return failed("setActive", r);
  if (tresult r = in.audio->vtbl->setProcessing(in.audio, 1); r != kResultOk) return failed("setProcessing", r);
  return "";
}

// Gives back the references in the reverse of the order in which Create took them, the component
// last.
Instance::~Instance() {
  if (units) units->vtbl->release(unknownOf(units));
  if (controller) controller->vtbl->release(unknownOf(controller));
  if (audio) audio->vtbl->release(unknownOf(audio));
  if (component) component->vtbl->release(unknownOf(component));
}

// Builds one block with a bus per width: inWidths {2} and outWidths {4} give a stereo input and a
// four-channel output. `data` points into this object's own vectors, so they must not be resized
// while it is in use.
Block::Block(std::vector<int> inWidths, std::vector<int> outWidths, int32_t samples) {
  auto make = [samples](std::vector<int>& widths, auto& bufs, auto& ptrs, auto& buses, float fill) {
    // The outer vectors get their full size before the loop stores addresses into them.
    bufs.resize(widths.size());
    ptrs.resize(widths.size());
    buses.resize(widths.size());
    for (size_t b = 0; b < widths.size(); ++b) {
      bufs[b].assign(static_cast<size_t>(widths[b]), std::vector<float>(static_cast<size_t>(samples), fill));
      for (auto& ch : bufs[b]) ptrs[b].push_back(ch.data());
      buses[b].numChannels = widths[b];
      buses[b].silenceFlags = 0;
      // Taken after the channel pointers are pushed, since a growing vector moves its storage.
      buses[b].channelBuffers32 = ptrs[b].data();
    }
  };
  make(inWidths, in, inPtrs, inBuses, 0.0f);
  // Outputs start at -7, so a sample the module never wrote differs from silence.
  make(outWidths, out, outPtrs, outBuses, -7.0f);
  data.numSamples = samples;
  data.numInputs = static_cast<int32_t>(inBuses.size());
  data.numOutputs = static_cast<int32_t>(outBuses.size());
  data.inputs = inBuses.data();
  data.outputs = outBuses.data();
}

std::u16string U16(const char16_t* s) { return std::u16string(s); }

}  // namespace korvan::testhost
