// Plug views. The product has no editor yet, so every name answers no view,
// which hosts accept.
#include "korvan/bridge/objects.h"

namespace korvan::bridge {

abi::IPlugView* createPlugView(abi::IEditController*, uintptr_t, const char*) { return nullptr; }

}  // namespace korvan::bridge
