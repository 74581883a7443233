// Finds the folder of a module's run-time resources.
//
// An environment variable may name the folder outright. Otherwise the module
// finds its own file in /proc/self/maps (the mapping that holds this code) and
// looks in the VST3 bundle around it:
//
//   <name>.vst3/Contents/<arch>/<module>   ->  <name>.vst3/Contents/Resources/<resource>
//
// or, for a loose "<module>.so" / ".dll", in "<module>.so.resources/<resource>"
// beside it. Every failure is one text that says what was tried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace bundledata {

// The file system's "file does not exist" cause.
extern const base::Error ErrNotExist;

// The folder for `resource`: the variable's value when it is set and not
// empty (untested), else the bundle's resources folder joined with the name,
// which must exist and be a folder. Reads the environment and the file
// system at every call; the module's own path is looked up once per process.
base::Result<std::string> Dir(std::string_view variable, std::string_view resource);

// The steps of Dir, for tests and other callers.
base::Result<std::string> find(std::string_view variable, std::string_view resource, bool folderWanted,
                               std::string_view modulePath, const base::Error& moduleError);
std::optional<std::string> moduleResources(std::string_view modulePath);
std::optional<std::string> resourcesOf(std::string_view modulePath, std::string_view osName);
base::Result<std::string> lookupModulePath();
std::optional<std::string> mappedFile(std::string_view listing, uint64_t address);

// The module path, computed at the first call and kept, failure included.
const base::Result<std::string>& modulePath();
// Sets up that lookup without running it (module start-up).
void setUpModulePath();

}  // namespace bundledata
