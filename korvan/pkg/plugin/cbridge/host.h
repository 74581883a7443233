// Calls on the host's objects. Each tests that the object, its table and the
// slot exist, so a host that leaves a slot empty is answered, not followed.
#pragma once

#include <cstdint>

#include "korvan/pkg/vst3/abi.h"

namespace korvan::plugin::cbridge {

namespace abi = korvan::vst3::abi;

// Parameter changes and events of a block (audio thread).
int32_t getParameterChangeCount(abi::IParameterChanges* changes);
abi::IParamValueQueue* getParameterData(abi::IParameterChanges* changes, int32_t index);
uint32_t getParameterId(abi::IParamValueQueue* queue);
int32_t getPointCount(abi::IParamValueQueue* queue);
// Non-zero for a null queue or slot or a host failure; `value` is written only on success.
abi::tresult getPoint(abi::IParamValueQueue* queue, int32_t index, int32_t* offset, double* value);
int32_t getEventCount(abi::IEventList* list);
abi::tresult getEvent(abi::IEventList* list, int32_t index, abi::Event* event);
// Adds a note to the host's output list; a list without addEvent is skipped.
void addOutputNote(abi::IEventList* list, int32_t offset, uint8_t channel, uint8_t pitch, uint8_t velocity,
                   bool noteOn);
// The channel pointers of a host bus (may be null).
float** getChannelBuffers32(const abi::AudioBusBuffers* bus);

// The host's component handler.
abi::tresult componentHandler_beginEdit(abi::IComponentHandler* h, uint32_t id);
abi::tresult componentHandler_performEdit(abi::IComponentHandler* h, uint32_t id, double value);
abi::tresult componentHandler_endEdit(abi::IComponentHandler* h, uint32_t id);
abi::tresult componentHandler_restart(abi::IComponentHandler* h, int32_t flags);
// Asks the handler for IUnitHandler; 3 when it has none.
abi::tresult componentHandler_programListChanged(abi::IComponentHandler* h, int32_t listId);
// Asks the handler for IComponentHandler2; 3 when it has none.
abi::tresult componentHandler_setDirty(abi::IComponentHandler* h);

void funknown_addRef(void* obj);
void funknown_release(void* obj);

}  // namespace korvan::plugin::cbridge
