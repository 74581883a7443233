/*
 * Runs the generator as a separate process into a temporary folder and compares its four outputs
 * with the committed data. The two plain files must equal the committed ones; the two alternates
 * must equal what the library derives from those.
 */
#include "tools/hrirdata/format.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tools::hrirdata {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(HrirData, TheToolReproducesTheCommittedFiles) {
  const std::string tool = HRIRDATA_TOOL;
  if (tool.empty() || !fs::exists(HRIRDATA_SOFA)) GTEST_SKIP() << "libmysofa or its KEMAR set is not installed";
  // mkdtemp replaces the X characters in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/hrirdata-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string command = tool + " " + HRIRDATA_SOFA + " " + dir + " --alternates > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string committed = HRIRDATA_DATA_DIR;
  const auto current = ReadFile(committed + "/" + kCurrentName);
  const auto legacy = ReadFile(committed + "/" + kLegacyName);
  EXPECT_TRUE(ReadFile(dir + "/" + kCurrentName) == current);
  EXPECT_TRUE(ReadFile(dir + "/" + kLegacyName) == legacy);
  // 92 must stay equal to the note position the tool's main passes.
  EXPECT_TRUE(ReadFile(dir + "/" + kCurrentNoteName) == CurrentFileWithNote(current, 92));
  EXPECT_TRUE(ReadFile(dir + "/" + kLegacyPrefixName) == LegacyFileWithPrefix(legacy));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tools::hrirdata
