#include "plugins/spatial/aurelon/dataset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tools/hrirdata/format.h"

namespace aurelon {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

const std::string kData = AURELON_DATA_DIR;

bool SameSet(const dataset& a, const dataset& b) {
  return std::memcmp(&a, &b, sizeof(dataset)) == 0;
}

TEST(Dataset, CommittedFilesAreAcceptedAndHold187DistinctDirections) {
  const auto current = ReadFile(kData + "/" + currentFileName);
  const auto legacy = ReadFile(kData + "/" + legacyFileName);
  ASSERT_LE(current.size(), currentFileLimit);
  ASSERT_LE(legacy.size(), legacyFileLimit);
  EXPECT_EQ(sha256Hex(current), currentDigests[0]);
  EXPECT_EQ(sha256Hex(legacy), legacyDigests[0]);

  auto a = parseDataset(current);
  auto b = parseLegacyDataset(legacy);
  std::set<std::pair<float, float>> seenA, seenB;
  for (int i = 0; i < measurementCount; ++i) {
    seenA.emplace(a->measurements[i].where.azimuth, a->measurements[i].where.polar);
    seenB.emplace(b->measurements[i].where.azimuth, b->measurements[i].where.polar);
    // The same measurements in both files, in the same order.
    EXPECT_EQ(a->measurements[i].response.ears, b->measurements[i].response.ears) << i;
    EXPECT_EQ(a->measurements[i].where.azimuth,
              tools::hrirdata::Radians(b->measurements[i].where.azimuth)) << i;
  }
  EXPECT_EQ(seenA.size(), 187u);
  EXPECT_EQ(seenB.size(), 187u);
  EXPECT_EQ(b->measurements[0].where.azimuth, 0.0f);  // the retained edition starts here
  EXPECT_EQ(b->measurements[0].where.polar, 0.0f);
  EXPECT_EQ(seenB.count({90.0f, 0.0f}), 1u);  // the "Left" program's direction is measured
  EXPECT_EQ(seenB.count({0.0f, 90.0f}), 1u);  // one entry at the pole

  // The second accepted version of each file loads to the same set.
  const auto noted = tools::hrirdata::CurrentFileWithNote(current, 92);
  const auto prefixed = tools::hrirdata::LegacyFileWithPrefix(legacy);
  EXPECT_LE(noted.size(), currentFileLimit);
  EXPECT_EQ(prefixed.size(), legacyFileLimit);
  EXPECT_EQ(sha256Hex(noted), currentDigests[1]);
  EXPECT_EQ(sha256Hex(prefixed), legacyDigests[1]);
  EXPECT_TRUE(SameSet(*parseDataset(noted), *a));
  EXPECT_TRUE(SameSet(*parseLegacyDataset(prefixed), *b));
}

// A current-format file with `n` "hrir" chunks whose first tap is the index.
std::vector<uint8_t> Chunks(int n) {
  std::vector<uint8_t> out(8, 0);
  for (int i = 0; i < n; ++i) {
    const size_t at = out.size();
    out.resize(at + 8 + 4128, 0);
    std::memcpy(&out[at], "hrir", 4);
    const uint32_t len = 4128;
    std::memcpy(&out[at + 4], &len, 4);
    const float az = static_cast<float>(i);
    std::memcpy(&out[at + 8], &az, 4);
    std::memcpy(&out[at + 8 + 32], &az, 4);
  }
  return out;
}

TEST(Dataset, ParsersNeverReadOrWritePastTheData) {
  auto many = parseDataset(Chunks(190));  // more chunks than the table holds
  EXPECT_EQ(many->measurements[186].where.azimuth, 186.0f);

  auto cut = Chunks(3);
  cut.resize(cut.size() - 1);  // the last body runs past the end
  auto set = parseDataset(cut);
  EXPECT_EQ(set->measurements[1].response.ears[0][0], 1.0f);
  EXPECT_EQ(set->measurements[2].response.ears[0][0], 0.0f);

  auto huge = Chunks(1);
  const uint32_t nearlyAll = 0xFFFFFFF8u;
  std::memcpy(&huge[8 + 4], &nearlyAll, 4);
  EXPECT_EQ(parseDataset(huge)->measurements[0].where.azimuth, 0.0f);

  // A short "hrir" body still takes its place in the numbering, and another
  // tag between measurements does not.
  std::vector<uint8_t> mixed(8, 0);
  const uint8_t shortChunk[] = {'h', 'r', 'i', 'r', 4, 0, 0, 0, 1, 2, 3, 4};
  const uint8_t otherChunk[] = {'n', 'o', 't', 'e', 2, 0, 0, 0, 'h', 'i'};
  mixed.insert(mixed.end(), std::begin(shortChunk), std::end(shortChunk));
  mixed.insert(mixed.end(), std::begin(otherChunk), std::end(otherChunk));
  auto two = Chunks(2);
  mixed.insert(mixed.end(), two.begin() + 8, two.end());
  mixed.push_back('h');  // a chunk header cut short
  set = parseDataset(mixed);
  EXPECT_EQ(set->measurements[0].where.azimuth, 0.0f);
  EXPECT_EQ(set->measurements[2].where.azimuth, 1.0f);

  auto legacy = parseLegacyDataset(std::vector<uint8_t>(7008 + 4125 * 2 + 4000, 0));
  EXPECT_EQ(legacy->measurements[2].response.ears[1][0], 0.0f);
}

std::string gFolder;
base::Result<std::string> TestFolder() { return gFolder; }

TEST(Dataset, ReadResourceChecksTheLimitAndTheDigest) {
  char tmpl[] = "/tmp/aurelon-data-XXXXXX";
  gFolder = mkdtemp(tmpl);
  const std::vector<uint8_t> bytes(101, 7);
  WriteFile(gFolder + "/f.bin", bytes);
  const std::string own = sha256Hex(bytes);
  const std::string_view accepted[] = {"00", own};
  auto ok = readResource("f.bin", 101, accepted, TestFolder);
  ASSERT_TRUE(ok.ok()) << ok.error().Text();
  EXPECT_EQ(*ok, bytes);

  const std::string differs = "Aurelon: " + gFolder + "/f.bin differs from the original measurement resource";
  EXPECT_EQ(readResource("f.bin", 100, accepted, TestFolder).error().Text(), differs);  // one byte too long
  const std::string_view others[] = {"00", "11"};
  EXPECT_EQ(readResource("./f.bin", 101, others, TestFolder).error().Text(), differs);

  auto missing = readResource("none.bin", 101, accepted, TestFolder);
  EXPECT_EQ(missing.error().Text().rfind("Aurelon: open " + gFolder + "/none.bin: ", 0), 0u);

  auto noFolder = readResource("f.bin", 101, accepted, [] { return base::Result<std::string>(base::Error::New("why")); });
  EXPECT_EQ(noFolder.error().Text(), "Aurelon: set KORVAN_AURELON_DATA_DIR to the folder containing f.bin: why");
  fs::remove_all(gFolder);
}

// The process-wide loaders keep their first outcome, so each case runs in a
// process of its own.
class DatasetLoader : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int LoadThroughVariable() {
  ::setenv(dataDirVariable, kData.c_str(), 1);
  const auto& a = originalDataset();
  const auto& b = originalLegacyDataset();
  bool good = a.ok() && b.ok() && *a == *originalDataset() && (*b)->measurements[0].where.polar == 0 &&
              (*a)->measurements[186].response.ears[0] != std::array<float, 512>{};
  return good ? 0 : 1;
}

TEST_F(DatasetLoader, LoadsThroughTheVariable) {
  EXPECT_EXIT(std::exit(LoadThroughVariable()), ::testing::ExitedWithCode(0), "");
}

int FailThenMend() {
  ::unsetenv(dataDirVariable);
  const auto& first = originalDataset();
  std::string want =
      "Aurelon: set KORVAN_AURELON_DATA_DIR to the folder containing IRC1031C.HRTF: bundledata: directory "
      "\"aurelon\" not found: KORVAN_AURELON_DATA_DIR is not set and the module ";
  if (first.ok() || first.error().Text().rfind(want, 0) != 0) return 1;
  ::setenv(dataDirVariable, kData.c_str(), 1);
  return originalDataset().error() == first.error() ? 0 : 2;
}

TEST_F(DatasetLoader, AFailureIsFinal) {
  EXPECT_EXIT(std::exit(FailThenMend()), ::testing::ExitedWithCode(0), "");
}

int RefuseCopies(const std::string& dir, const std::vector<uint8_t>& current) {
  ::setenv(dataDirVariable, dir.c_str(), 1);
  const auto& a = originalDataset();
  const auto& b = originalLegacyDataset();
  if (a.error().Text() != "Aurelon: " + dir + "/IRC1031C.HRTF differs from the original measurement resource") return 1;
  if (b.error().Text() != "Aurelon: " + dir + "/Default.RES differs from the original measurement resource") return 2;
  WriteFile(dir + "/" + currentFileName, current);  // mended, but too late for this process
  return originalDataset().ok() ? 3 : 0;
}

TEST_F(DatasetLoader, AnOversizedOrAlteredCopyIsRefusedForGood) {
  char tmpl[] = "/tmp/aurelon-data-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  auto current = ReadFile(kData + "/" + currentFileName);
  auto legacy = ReadFile(kData + "/" + legacyFileName);
  auto altered = current;
  altered[5000] ^= 1;
  WriteFile(dir + "/" + currentFileName, altered);
  auto oversized = legacy;
  oversized.resize(legacyFileLimit + 1, 0);
  WriteFile(dir + "/" + legacyFileName, oversized);
  EXPECT_EXIT(std::exit(RefuseCopies(dir, current)), ::testing::ExitedWithCode(0), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace aurelon
