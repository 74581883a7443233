// A module whose start-up fails before its registration: it must load, log
// the fault and offer no classes.
#include "internal/base/error.h"
#include "korvan/bridge/startup.h"

namespace korvan::bridge {

namespace {
void failingStep() { base::Panic("strip font: bad table"); }
base::Error neverReached() { return base::Error::New("registration ran after a failed step"); }
}  // namespace

StartupSteps ModuleStartupSteps() { return {.prepareProduct = &failingStep, .registerProduct = &neverReached}; }

}  // namespace korvan::bridge
