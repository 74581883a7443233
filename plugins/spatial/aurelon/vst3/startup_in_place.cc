// The road a module takes when its start-up thread cannot be created: the
// start-up runs in place, from an initialiser that comes before the dynamic
// initialisers of every other file. Here that is the program's earliest one.
#include "korvan/bridge/startup.h"
#include "korvan/pkg/framework/plugin/plugin.h"

namespace startup_in_place {

// Whether class registration, at that point, refused a class without an
// identifier.
constinit bool emptyIDRefused = false;

namespace {

__attribute__((constructor(101))) void startUpInPlace() {
  korvan::bridge::runStartup();
  emptyIDRefused = static_cast<bool>(korvan::framework::plugin::Info{}.ValidateUID());
}

}  // namespace
}  // namespace startup_in_place
