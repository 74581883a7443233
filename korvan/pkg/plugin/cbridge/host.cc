/*
 * Wraps calls through the host's function tables in plain functions. Each one tests the object,
 * its table and the needed slot before the call, and otherwise gives a neutral answer: zero, null,
 * kResultFalse or nothing at all. Two of the handler calls first query the handler for another
 * interface, use it once and release it. The functions hold no state, so lifetimes and threading
 * stay with the caller.
 */
#include "korvan/pkg/plugin/cbridge/host.h"

namespace korvan::plugin::cbridge {

using namespace abi;

// A missing list reads as an empty one, so a loop over the count simply does not run.
int32_t getParameterChangeCount(IParameterChanges* c) {
  if (c == nullptr || c->vtbl == nullptr || c->vtbl->getParameterCount == nullptr) return 0;
  return c->vtbl->getParameterCount(c);
}

IParamValueQueue* getParameterData(IParameterChanges* c, int32_t index) {
  if (c == nullptr || c->vtbl == nullptr || c->vtbl->getParameterData == nullptr) return nullptr;
  return c->vtbl->getParameterData(c, index);
}

uint32_t getParameterId(IParamValueQueue* q) {
  // The 0 for a missing queue cannot be told from a real id of 0, so callers that care must test
  // the queue first.
  if (q == nullptr || q->vtbl == nullptr || q->vtbl->getParameterId == nullptr) return 0;
  return q->vtbl->getParameterId(q);
}

int32_t getPointCount(IParamValueQueue* q) {
  if (q == nullptr || q->vtbl == nullptr || q->vtbl->getPointCount == nullptr) return 0;
  return q->vtbl->getPointCount(q);
}

tresult getPoint(IParamValueQueue* q, int32_t index, int32_t* offset, double* value) {
  if (q == nullptr || q->vtbl == nullptr || q->vtbl->getPoint == nullptr || offset == nullptr || value == nullptr) {
    return kResultFalse;
  }
  // The host writes into a local, so a failed call cannot disturb the caller's value. The offset
  // gets no such protection: the host receives the caller's pointer directly.
  double v = 0;
  const tresult r = q->vtbl->getPoint(q, index, offset, &v);
  if (r == kResultOk) *value = v;
  return r;
}

int32_t getEventCount(IEventList* l) {
  if (l == nullptr || l->vtbl == nullptr || l->vtbl->getEventCount == nullptr) return 0;
  return l->vtbl->getEventCount(l);
}

tresult getEvent(IEventList* l, int32_t index, Event* e) {
  if (l == nullptr || l->vtbl == nullptr || l->vtbl->getEvent == nullptr || e == nullptr) return kResultFalse;
  return l->vtbl->getEvent(l, index, e);
}

void addOutputNote(IEventList* l, int32_t offset, uint8_t channel, uint8_t pitch, uint8_t velocity, bool noteOn) {
  if (l == nullptr || l->vtbl == nullptr || l->vtbl->addEvent == nullptr) return;
  // Zeroing the event first leaves no stray bytes in the fields not set below.
  Event e{};
  e.busIndex = 0;
  e.sampleOffset = offset;
  e.ppqPosition = 0;
  e.flags = 0;
  // Maps 0..127 to 0.0..1.0: 127 gives 1.0 and 64 about 0.504.
  const float v = static_cast<float>(velocity) / 127.0f;
  if (noteOn) {
    e.type = kNoteOnEvent;
    // The two structs order their fields differently: velocity comes fourth here and third in the
    // note-off, so the initialisers cannot be swapped.
    e.noteOn = NoteOnEvent{channel, pitch, 0.0f, v, 0, -1};
  } else {
    e.type = kNoteOffEvent;
    e.noteOff = NoteOffEvent{channel, pitch, v, -1, 0.0f};
  }
  (void)l->vtbl->addEvent(l, &e);
}

float** getChannelBuffers32(const AudioBusBuffers* bus) { return bus == nullptr ? nullptr : bus->channelBuffers32; }

tresult componentHandler_beginEdit(IComponentHandler* h, uint32_t id) {
  if (h == nullptr || h->vtbl == nullptr || h->vtbl->beginEdit == nullptr) return kResultFalse;
  return h->vtbl->beginEdit(h, id);
}

tresult componentHandler_performEdit(IComponentHandler* h, uint32_t id, double value) {
  if (h == nullptr || h->vtbl == nullptr || h->vtbl->performEdit == nullptr) return kResultFalse;
  return h->vtbl->performEdit(h, id, value);
}

tresult componentHandler_endEdit(IComponentHandler* h, uint32_t id) {
  if (h == nullptr || h->vtbl == nullptr || h->vtbl->endEdit == nullptr) return kResultFalse;
  return h->vtbl->endEdit(h, id);
}

tresult componentHandler_restart(IComponentHandler* h, int32_t flags) {
  if (h == nullptr || h->vtbl == nullptr || h->vtbl->restartComponent == nullptr) return kResultFalse;
  return h->vtbl->restartComponent(h, flags);
}

namespace {
template <class T>
T* queryFace(IComponentHandler* h, const UID& iid) {
  // A successful queryInterface hands over a reference, so whoever gets a non-null pointer from
  // here must release it once.
  if (h == nullptr || h->vtbl == nullptr || h->vtbl->queryInterface == nullptr) return nullptr;
  void* obj = nullptr;
  const auto* id = reinterpret_cast<const char*>(iid.data());
  if (h->vtbl->queryInterface(unknownOf(h), id, &obj) != kResultOk) return nullptr;
  return static_cast<T*>(obj);
}
}  // namespace

tresult componentHandler_programListChanged(IComponentHandler* h, int32_t listId) {
  auto* u = queryFace<IUnitHandler>(h, kIUnitHandlerIID);
  // kNotImplemented means that the handler lacks the interface; kResultFalse below means that it
  // has the interface but not the slot.
  if (u == nullptr) return kNotImplemented;
  tresult r = kResultFalse;
  if (u->vtbl != nullptr && u->vtbl->notifyProgramListChange != nullptr) r = u->vtbl->notifyProgramListChange(u, listId, -1);
  // Released whether or not the slot was there, since the reference came from the query and not
  // from the call.
  funknown_release(u);
  return r;
}

tresult componentHandler_setDirty(IComponentHandler* h) {
  auto* h2 = queryFace<IComponentHandler2>(h, kIComponentHandler2IID);
  if (h2 == nullptr) return kNotImplemented;
  tresult r = kResultFalse;
  if (h2->vtbl != nullptr && h2->vtbl->setDirty != nullptr) r = h2->vtbl->setDirty(h2, 1);
  funknown_release(h2);
  return r;
}

void funknown_addRef(void* obj) {
  // obj must point to an object laid out like FUnknown, with its table pointer where FUnknown has
  // it; the cast from void* cannot check this.
  auto* u = static_cast<FUnknown*>(obj);
  if (u == nullptr || u->vtbl == nullptr || u->vtbl->addRef == nullptr) return;
  u->vtbl->addRef(u);
}

void funknown_release(void* obj) {
  auto* u = static_cast<FUnknown*>(obj);
  if (u == nullptr || u->vtbl == nullptr || u->vtbl->release == nullptr) return;
  u->vtbl->release(u);
}

}  // namespace korvan::plugin::cbridge
