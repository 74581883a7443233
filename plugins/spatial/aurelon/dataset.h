// The measured head-related impulse responses and the files they come from.
//
// A set holds 187 directions with 512 taps per ear. The current set (edition
// 0) lives in "IRC1031C.HRTF" with directions in radians; the legacy set
// (editions 1 and 2) in "Default.RES" with directions in degrees. Files are
// found through KORVAN_AURELON_DATA_DIR or the bundle's resources, and only
// a file within its size limit whose SHA-256 digest is one of the two
// accepted ones is parsed. Each set is loaded once per process by its first
// user; the outcome, a failure included, is kept for the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace aurelon {

inline constexpr int measurementCount = 187;
inline constexpr int impulseLength = 512;

// The polar angle is an elevation above the horizontal plane.
struct direction {
  float azimuth = 0;
  float polar = 0;
};

// Two ears, left first.
struct impulse {
  std::array<std::array<float, impulseLength>, 2> ears{};
};

struct measurement {
  direction where;
  impulse response;
};

struct dataset {
  std::array<measurement, measurementCount> measurements{};
};

inline constexpr size_t currentFileLimit = 773754;
inline constexpr size_t legacyFileLimit = 778460;
inline constexpr char currentFileName[] = "IRC1031C.HRTF";
inline constexpr char legacyFileName[] = "Default.RES";
inline constexpr char dataDirVariable[] = "KORVAN_AURELON_DATA_DIR";

// The accepted digests of each file: the plain version and the second one
// (current: with a note chunk; legacy: behind a 76-byte prefix).
extern const std::array<std::string_view, 2> currentDigests;
extern const std::array<std::string_view, 2> legacyDigests;

// The shared sets. Any thread; the first caller loads, the others wait.
const base::Result<const dataset*>& originalDataset();
const base::Result<const dataset*>& originalLegacyDataset();
// Sets up both loaders without loading anything (module start-up).
void setUpDatasetLoaders();

// Parsers of accepted bytes. Data cut short never reads past its end: what
// does not fit stays zero, and "hrir" chunks beyond the 187th are ignored.
std::unique_ptr<dataset> parseDataset(std::span<const uint8_t> data);
std::unique_ptr<dataset> parseLegacyDataset(std::span<const uint8_t> data);

// The folder, found as Dir of bundledata does for "aurelon".
using folderFunc = base::Result<std::string> (*)();
base::Result<std::string> dataFolder();

// The file `name` of the folder, when it is at most `maximum` bytes and its
// digest is accepted.
base::Result<std::vector<uint8_t>> readResource(std::string_view name, size_t maximum,
                                                std::span<const std::string_view> digests,
                                                folderFunc folder = dataFolder);

base::Result<const dataset*> loadDataset(folderFunc folder = dataFolder);
base::Result<const dataset*> loadLegacyDataset(folderFunc folder = dataFolder);

// Lower-case hexadecimal SHA-256.
std::string sha256Hex(std::span<const uint8_t> data);

}  // namespace aurelon
