#include "plugins/spatial/aurelon/dataset.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "internal/base/format.h"
#include "internal/base/lazy.h"
#include "internal/bundledata/bundledata.h"
#include "plugins/spatial/aurelon/little_endian.h"

namespace aurelon {

// The files that tools/hrirdata generates from the MIT KEMAR set.
const std::array<std::string_view, 2> currentDigests = {
    "df6b62554c833ebc4330b4fbfd6e691827dfcc0daf55e855ce23299b8f8fe38b",
    "f15ba76383c6666efa5a5e567b7c4177121461cb144707c67a35eb6f014c572b",
};
const std::array<std::string_view, 2> legacyDigests = {
    "9ddafd426da106e5c44c6a57ad02baef2d88bb45d0a55098d66c03f4f605ffbd",
    "22bb877a46a255dd3e5886b90e5f34c6e67368f107b7015670aaa86f9da81970",
};

namespace {

constexpr size_t kChunkHeader = 8;
constexpr size_t kHrirBody = 4128;
constexpr size_t kLegacyPrefix = 76;
constexpr size_t kLegacyRecords = 7008;
constexpr size_t kLegacyRecord = 4125;
constexpr size_t kLegacyUsed = 4117;  // the record's bytes that are read

uint32_t U32(std::span<const uint8_t> d, size_t at) { return le32(d.data() + at); }
float F32(std::span<const uint8_t> d, size_t at) { return lef32(d.data() + at); }

void Taps(std::span<const uint8_t> d, size_t at, std::array<float, impulseLength>& out) {
  for (int t = 0; t < impulseLength; ++t) out[static_cast<size_t>(t)] = F32(d, at + 4 * static_cast<size_t>(t));
}

// Closes the descriptor on every path.
struct File {
  int fd = -1;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
};

// Cleans a joined path: repeated separators and "." components removed.
std::string JoinClean(const std::string& folder, std::string_view name) {
  std::string joined = folder + "/" + std::string(name);
  std::string out;
  size_t i = 0;
  const bool rooted = !joined.empty() && joined[0] == '/';
  std::vector<std::string> parts;
  while (i <= joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    if (part == ".." && rooted && parts.empty()) continue;
    parts.push_back(part);
  }
  out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
  return out.empty() ? "." : out;
}

}  // namespace

std::string sha256Hex(std::span<const uint8_t> data) {
  uint8_t md[SHA256_DIGEST_SIZE];
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), data.data());
  sha256_digest(&ctx, sizeof md, md);
  return base::Sprintf("%x", base::Bytes{md});
}

std::unique_ptr<dataset> parseDataset(std::span<const uint8_t> data) {
  auto set = std::make_unique<dataset>();
  size_t next = 0;
  uint64_t offset = kChunkHeader;
  while (offset < data.size()) {
    if (data.size() - offset < kChunkHeader) break;  // a chunk header cut short
    const size_t at = static_cast<size_t>(offset);
    const uint64_t length = U32(data, at + 4);
    const uint64_t body = offset + kChunkHeader;
    const uint64_t end = body + length;
    if (end > data.size()) break;  // a body running past the data
    if (std::memcmp(&data[at], "hrir", 4) == 0) {
      if (next < static_cast<size_t>(measurementCount)) {
        measurement& m = set->measurements[next];
        if (length >= kHrirBody) {
          const auto b = static_cast<size_t>(body);
          m.where.azimuth = F32(data, b);
          m.where.polar = F32(data, b + 4);
          Taps(data, b + 32, m.response.ears[0]);
          Taps(data, b + 2080, m.response.ears[1]);
        }
      }
      ++next;
    }
    offset = end;
  }
  return set;
}

std::unique_ptr<dataset> parseLegacyDataset(std::span<const uint8_t> data) {
  auto set = std::make_unique<dataset>();
  if (data.size() == legacyFileLimit) data = data.subspan(kLegacyPrefix);
  for (size_t i = 0; i < static_cast<size_t>(measurementCount); ++i) {
    const size_t at = kLegacyRecords + kLegacyRecord * i;
    if (at + kLegacyUsed > data.size()) break;
    measurement& m = set->measurements[i];
    m.where.polar = F32(data, at + 5);
    m.where.azimuth = F32(data, at + 9);
    Taps(data, at + 21, m.response.ears[0]);
    Taps(data, at + 2069, m.response.ears[1]);
  }
  return set;
}

base::Result<std::string> dataFolder() { return bundledata::Dir(dataDirVariable, "aurelon"); }

base::Result<std::vector<uint8_t>> readResource(std::string_view name, size_t maximum,
                                                std::span<const std::string_view> digests, folderFunc folder) {
  base::Result<std::string> dir = folder();
  if (!dir.ok()) return base::Errorf("Aurelon: set %s to the folder containing %s: %w", dataDirVariable, name, dir.error());
  const std::string path = JoinClean(*dir, name);
  File file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) {
    return base::Errorf("Aurelon: %w", base::Error::New(base::Sprintf("open %s: %s", path, std::strerror(errno))));
  }
  std::vector<uint8_t> bytes;
  const size_t want = maximum + 1;
  bytes.resize(want);
  size_t have = 0;
  while (have < want) {
    ssize_t n = ::read(file.fd, bytes.data() + have, want - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Errorf("Aurelon: read %s: %w", path, base::Error::New(std::strerror(errno)));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  bytes.resize(have);
  if (have <= maximum) {
    const std::string digest = sha256Hex(bytes);
    for (std::string_view accepted : digests) {
      if (digest == accepted) return bytes;
    }
  }
  return base::Errorf("Aurelon: %s differs from the original measurement resource", path);
}

base::Result<const dataset*> loadDataset(folderFunc folder) {
  auto bytes = readResource(currentFileName, currentFileLimit, currentDigests, folder);
  if (!bytes.ok()) return bytes.error();
  return parseDataset(*bytes).release();
}

base::Result<const dataset*> loadLegacyDataset(folderFunc folder) {
  auto bytes = readResource(legacyFileName, legacyFileLimit, legacyDigests, folder);
  if (!bytes.ok()) return bytes.error();
  return parseLegacyDataset(*bytes).release();
}

namespace {

// The sets are never freed: they live as long as the process, which never
// unloads the module.
base::Lazy<const dataset*>& currentLoader() {
  static base::Lazy<const dataset*> loader([] { return loadDataset(); });
  return loader;
}

base::Lazy<const dataset*>& legacyLoader() {
  static base::Lazy<const dataset*> loader([] { return loadLegacyDataset(); });
  return loader;
}

}  // namespace

const base::Result<const dataset*>& originalDataset() { return currentLoader().Get(); }
const base::Result<const dataset*>& originalLegacyDataset() { return legacyLoader().Get(); }

void setUpDatasetLoaders() {
  currentLoader();
  legacyLoader();
}

}  // namespace aurelon
