/*
 * Exercises the steps of the resource lookup, with literal texts where a step only parses and with
 * a throw-away directory tree where it reads the disk. Several error texts are compared word for
 * word, so rewording a message in find means changing it here too. One test reads the real memory
 * map of the test program, and the last one changes a process-wide environment variable, so the
 * order of its steps matters.
 */
#include "internal/bundledata/bundledata.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace bundledata {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place and creates the folder, so it needs this writable
    // copy.
    std::string tmpl = (fs::temp_directory_path() / "bundledata-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(BundleData, ResourcesOfRecognisesTheBundleLayoutOnly) {
  struct Case {
    const char* module;
    const char* want;  // nullptr: not a bundle
  } cases[] = {
      {"/x/Spatial.VST3/contents/x86_64-linux/Spatial.so", "/x/Spatial.VST3/contents/Resources"},
      {"/x/A.vst3/Contents/x86_64-linux/a.so", "/x/A.vst3/Contents/Resources"},
      {"Bundle.vst3/Contents/arch/m", "Bundle.vst3/Contents/Resources"},
      {"/x/.vst3/Contents/x86_64-linux/a.so", nullptr},  // bundle name too short
      {"/x/a.vst3/Contents/x86_64-linux/a.so", "/x/a.vst3/Contents/Resources"},
      {"/x/A.vst3/Contents/x86_64-linux/", nullptr},  // no file name
      {"/x/A.vst3/Contents//a.so", nullptr},          // no architecture folder
      {"/x/A.vst3/Content/x/a.so", nullptr},
      {"/x/A.vst/Contents/x/a.so", nullptr},
      {"Contents/x/a.so", nullptr},  // too few separators
  };
  for (const Case& c : cases) {
    auto got = resourcesOf(c.module, "linux");
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.module;
    } else {
      // ASSERT leaves the test here, as the next line would dereference an empty optional.
      ASSERT_TRUE(got.has_value()) << c.module;
      EXPECT_EQ(*got, c.want);
    }
  }
  // Backslashes split the path only under "windows"; the resources folder is still appended with a
  // forward slash, hence the mixed result.
  EXPECT_EQ(resourcesOf("C:\\B.vst3\\Contents\\x\\m.dll", "windows").value_or(""), "C:\\B.vst3\\Contents/Resources");
}

TEST(BundleData, LooseModuleUsesItsCompanionFolderOnlyWhenItExists) {
  TempDir dir;
  // The upper-case extension checks that case is ignored while the companion folder keeps the
  // module's spelling.
  const std::string so = dir.path() + "/plugin.SO";
  EXPECT_FALSE(moduleResources(so).has_value());
  fs::create_directory(so + ".resources");
  EXPECT_EQ(moduleResources(so).value_or(""), so + ".resources");
  EXPECT_FALSE(moduleResources(dir.path() + "/plugin.dylib").has_value());

  // A bundle name of five characters falls back to the loose rule.
  const std::string arch = dir.path() + "/.vst3/Contents/x86_64-linux";
  // Only the companion folder is made; a.so itself never exists, as moduleResources looks just for
  // the folder.
  fs::create_directories(arch + "/a.so.resources");
  EXPECT_EQ(moduleResources(arch + "/a.so").value_or(""), arch + "/a.so.resources");
}

TEST(BundleData, MappedFileReadsTheMappingThatHoldsTheAddress) {
  // One line per outcome: two without a usable range, which must be skipped, then a plain file, an
  // anonymous mapping, an escaped and deleted path, a bracketed name and a line cut off after the
  // offset.
  const std::string listing =
      "garbage line\n"
      "zz-10 r-xp 00000000 00:00 0 /bad/hex\n"
      "1000-2000 r-xp 00000000 08:01 42          /usr/lib/first.so\n"
      "2000-3000 r-xp 00000000 00:00 0\n"
      "3000-4000 r-xp 00000000 08:01 7 /opt/my\\012dir/plugin.so (deleted)\n"
      "4000-5000 r-xp 00000000 08:01 7 [vdso]\n"
      "5000-6000 r-xp 00000000\n";
  EXPECT_EQ(mappedFile(listing, 0x1000).value_or(""), "/usr/lib/first.so");
  // The last address inside the range; its end, 0x2000, already belongs to the next line.
  EXPECT_EQ(mappedFile(listing, 0x1fff).value_or(""), "/usr/lib/first.so");
  EXPECT_EQ(mappedFile(listing, 0x3abc).value_or(""), "/opt/my\ndir/plugin.so");
  EXPECT_FALSE(mappedFile(listing, 0x2500).has_value());  // anonymous
  EXPECT_FALSE(mappedFile(listing, 0x4500).has_value());  // not a path
  EXPECT_FALSE(mappedFile(listing, 0x5500).has_value());  // fields missing
  EXPECT_FALSE(mappedFile(listing, 0x9000).has_value());
}

TEST(BundleData, LookupModulePathFindsThisProgram) {
  auto path = lookupModulePath();
  ASSERT_TRUE(path.ok()) << path.error().Text();
  // Equal only while the code under test is linked into this executable and not into a shared
  // library of its own.
  EXPECT_EQ(fs::canonical(*path), fs::canonical("/proc/self/exe"));
}

TEST(BundleData, FindTriesTheVariableThenTheBundle) {
  TempDir dir;
  const std::string contents = dir.path() + "/Good.vst3/Contents";
  fs::create_directories(contents + "/x86_64-linux");
  fs::create_directories(contents + "/Resources/aurelon");
  const std::string module = contents + "/x86_64-linux/Good.so";
  const base::Error none;

  ::setenv("BUNDLEDATA_TEST_DIR", "/does/not/exist", 1);
  // The value comes back although nothing exists there: find does not check it.
  EXPECT_EQ(*find("BUNDLEDATA_TEST_DIR", "aurelon", true, module, none), "/does/not/exist");
  ::setenv("BUNDLEDATA_TEST_DIR", "", 1);  // empty counts as unset
  EXPECT_EQ(*find("BUNDLEDATA_TEST_DIR", "aurelon", true, module, none), contents + "/Resources/aurelon");
  ::unsetenv("BUNDLEDATA_TEST_DIR");

  // The start shared by the failures below; it fits only while the variable is unset.
  const std::string lead = "bundledata: directory \"aurelon\" not found: BUNDLEDATA_TEST_DIR is not set and ";
  auto failing = [&](std::string_view resource, std::string_view path, const base::Error& err) {
    auto got = find("BUNDLEDATA_TEST_DIR", resource, true, path, err);
    EXPECT_FALSE(got.ok());
    return got.error();
  };
  base::Error moduleErr = base::Error::New("no maps");
  // The empty path goes unused, since find reports the module error first; %w keeps that error as
  // a cause for Is.
  base::Error e = failing("aurelon", "", moduleErr);
  EXPECT_EQ(e.Text(), lead + "the running module could not be located: no maps");
  EXPECT_TRUE(e.Is(moduleErr));

  // This path has too few separators for a bundle and no extension, so it is refused without
  // touching the disk.
  e = failing("aurelon", "/tmp/loose", none);
  EXPECT_EQ(e.Text(), lead + "the module /tmp/loose is not inside a .vst3 bundle, which would hold it at "
                             "Contents/Resources/aurelon: file does not exist");
  EXPECT_TRUE(e.Is(ErrNotExist));

  // The name is refused before the module path is looked at, though module lies in a valid bundle.
  EXPECT_EQ(failing("../aurelon", module, none).Text(),
            "bundledata: directory \"../aurelon\" not found: BUNDLEDATA_TEST_DIR is not set and the name is not a "
            "path below Contents/Resources");
  EXPECT_NE(failing("", module, none).Text().find("and the name is not a path below"), std::string::npos);
  EXPECT_NE(failing("/abs", module, none).Text().find("and the name is not a path below"), std::string::npos);

  e = failing("missing", module, none);
  EXPECT_EQ(e.Text(), "bundledata: directory \"missing\" not found: BUNDLEDATA_TEST_DIR is not set and the bundle "
                      "does not hold " + contents + "/Resources/missing: file does not exist");
  EXPECT_TRUE(e.Is(ErrNotExist));

  // The temporary stream closes at the end of the statement, so the file is complete before find
  // looks.
  std::ofstream(contents + "/Resources/file") << "x";
  EXPECT_EQ(failing("file", module, none).Text(),
            "bundledata: directory \"file\" not found: BUNDLEDATA_TEST_DIR is not set and " + contents +
                "/Resources/file in the bundle is not a directory");

  auto noVariable = find("", "aurelon", true, "/tmp/loose", none);
  // rfind from position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(noVariable.error().Text().rfind("bundledata: directory \"aurelon\" not found: no environment variable "
                                            "names it and the module /tmp/loose",
                                            0),
            0u);
}

}  // namespace
}  // namespace bundledata
