/*
 * Turns a resource name into a path near the running binary, or into an error text that says why
 * it could not. Dir hands the cached module path to find, which answers from the environment
 * first, then has moduleResources and resourcesOf derive a folder from the shape of that path, and
 * last stats the joined result. The module path comes from parsing the process's memory map and is
 * the one result kept between calls.
 */
#include "internal/bundledata/bundledata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal/base/format.h"
#include "internal/base/lazy.h"

namespace bundledata {

// Wrapped with %w where a path is missing, so callers test for it with Is and not by comparing
// texts.
const base::Error ErrNotExist = base::Error::New("file does not exist");

namespace {

constexpr std::string_view kContents = "Contents";
constexpr std::string_view kResources = "Resources";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The part of `s` from `pos` to the next `separator` or the end; `pos` moves
// past that separator.
std::string_view NextPart(std::string_view s, size_t& pos, char separator) {
  size_t end = s.find(separator, pos);
  if (end == std::string_view::npos) end = s.size();
  const std::string_view part = s.substr(pos, end - pos);
  // After the last part this is one past the end, where substr would throw, so callers test pos <
  // s.size() before each call. With that test a trailing separator yields no extra empty part.
  pos = end + 1;
  return part;
}

// Lexical cleaning: repeated separators, "." and resolvable ".." removed.
std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    std::string_view part = NextPart(path, i, '/');
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the folder before it; with none left it is dropped at the root but kept in
      // a relative path. So "/a/../../b" becomes "/b" and "a/../../b" becomes "../b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string Join(std::string_view a, std::string_view b) {
  return Clean(std::string(a) + "/" + std::string(b));
}

// A relative path that stays inside its folder.
bool IsLocal(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // Tracks the depth below the start and refuses a path as soon as it climbs out, even if it would
  // come back: "a/../b" runs 1, 0, 1 and passes, "a/../../b" reaches -1 and fails.
  int depth = 0;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    i = j + 1;
  }
  return true;
}

// Takes the error number as an argument, since errno may change before the text is built.
base::Error StatError(std::string_view path, int err) {
  if (err == ENOENT) return base::Errorf("stat %s: %w", path, ErrNotExist);
  return base::Errorf("stat %s: %s", path, std::strerror(err));
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

base::Result<std::string> ReadWhole(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Errorf("open %s: %s", path, std::strerror(errno));
  std::string out;
  char buf[65536];
  // Reads to the end of the file instead of asking for its size, as files under /proc report a
  // size of zero.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is built before close, which may overwrite errno.
      base::Error err = base::Errorf("read %s: %s", path, std::strerror(errno));
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::optional<uint64_t> Hex(std::string_view s) {
  uint64_t v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // from_chars stops at the first character that is no hex digit, so the end check refuses
  // trailing text; a value beyond 64 bits fails through ec.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// A line reads as range, permissions, offset, device, inode and an optional path. Lines whose
// range does not parse are skipped, but the first range that holds the address decides the answer,
// path or none.
std::optional<std::string> mappedFile(std::string_view listing, uint64_t address) {
  size_t pos = 0;
  while (pos < listing.size()) {
    std::string_view line = NextPart(listing, pos, '\n');

    std::string_view range = line.substr(0, line.find(' '));
    size_t dash = range.find('-');
    if (dash == std::string_view::npos) continue;
    auto start = Hex(range.substr(0, dash));
    auto end = Hex(range.substr(dash + 1));
    if (!start || !end) continue;
    if (!(*start <= address && address < *end)) continue;

    std::string_view rest = line.substr(range.size());
    // Steps over the four fields between range and path; what follows is taken whole, so blanks
    // inside a path survive. An anonymous mapping may end right after the inode and has no path.
    for (int field = 0; field < 4; ++field) {
      rest = TrimBlanks(rest);
      size_t blank = rest.find_first_of(" \t");
      if (blank == std::string_view::npos) return std::nullopt;
      rest = rest.substr(blank);
    }
    rest = TrimBlanks(rest);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path(rest);
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() >= kDeleted.size() && EndsWith(path, kDeleted)) path.resize(path.size() - kDeleted.size());
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
      // The kernel writes a newline in a path as the four characters \012; the 3 added here and
      // the 1 in the loop header step past them.
      if (path.compare(i, 4, "\\012") == 0) {
        out += '\n';
        i += 3;
      } else {
        out += path[i];
      }
    }
    return out;
  }
  return std::nullopt;
}

base::Result<std::string> lookupModulePath() {
  base::Result<std::string> listing = ReadWhole("/proc/self/maps");
  if (!listing.ok()) return listing.error();
  // The address of a function in this module selects the mapping, so a shared library finds its
  // own file and not the host program's.
  auto self = reinterpret_cast<uintptr_t>(&lookupModulePath);
  if (auto path = mappedFile(*listing, self)) return *path;
  return base::Error::New("/proc/self/maps has no file mapping for the running module");
}

namespace {

base::Lazy<std::string>& modulePathValue() {
  static base::Lazy<std::string> path([]() -> base::Result<std::string> {
    base::Result<std::string> found = lookupModulePath();
    if (!found.ok()) return found;
    std::string p = *found;
    if (p.empty() || p.front() != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) != nullptr) p = std::string(cwd) + "/" + p;
    }
    return Clean(p);
  });
  return path;
}

}  // namespace

const base::Result<std::string>& modulePath() { return modulePathValue().Get(); }

// Constructs the static and drops the reference; without Get the initialiser does not run, so
// nothing is read yet.
void setUpModulePath() { modulePathValue(); }

std::optional<std::string> resourcesOf(std::string_view path, std::string_view osName) {
  const bool windows = osName == "windows";
  auto lastSep = [&](std::string_view s) {
    size_t i = windows ? s.find_last_of("/\\") : s.rfind('/');
    return i;
  };
  // Peels components off the right end. For /x/A.vst3/Contents/x86_64-linux/a.so, file is a.so,
  // arch is x86_64-linux, rest2 is /x/A.vst3/Contents and bundle is A.vst3.
  size_t cut1 = lastSep(path);
  if (cut1 == std::string_view::npos) return std::nullopt;
  std::string_view file = path.substr(cut1 + 1);
  std::string_view rest1 = path.substr(0, cut1);
  size_t cut2 = lastSep(rest1);
  if (cut2 == std::string_view::npos) return std::nullopt;
  std::string_view arch = rest1.substr(cut2 + 1);
  std::string_view rest2 = rest1.substr(0, cut2);
  size_t cut3 = lastSep(rest2);
  if (cut3 == std::string_view::npos) return std::nullopt;
  std::string_view contents = rest2.substr(cut3 + 1);
  std::string_view rest3 = rest2.substr(0, cut3);
  if (file.empty() || arch.empty() || Lower(contents) != Lower(kContents)) return std::nullopt;
  size_t cut4 = lastSep(rest3);
  std::string_view bundle = cut4 == std::string_view::npos ? rest3 : rest3.substr(cut4 + 1);
  // Five characters are the bare ".vst3", a bundle without a name.
  if (bundle.size() <= 5 || !EndsWith(Lower(bundle), ".vst3")) return std::nullopt;
  // rest2 keeps the path's own spelling, so a folder written "contents" still resolves on a
  // case-sensitive file system.
  return std::string(rest2) + "/" + std::string(kResources);
}

std::optional<std::string> moduleResources(std::string_view path) {
  if (auto found = resourcesOf(path, "linux")) return found;
  size_t sep = path.rfind('/');
  std::string_view file = sep == std::string_view::npos ? path : path.substr(sep + 1);
  size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // Only the text from the last dot counts: x.so.1 has the extension ".1" and gets no companion
  // folder.
  std::string ext = Lower(file.substr(dot));
  if (ext != ".so" && ext != ".dll") return std::nullopt;
  std::string loose = std::string(path) + ".resources";
  if (IsDirectory(loose)) return loose;
  return std::nullopt;
}

base::Result<std::string> find(std::string_view variable, std::string_view resource, bool folderWanted,
                               std::string_view modulePathText, const base::Error& moduleError) {
  if (!variable.empty()) {
    const char* value = std::getenv(std::string(variable).c_str());
    // A set variable wins before the name, the module or the disk is looked at, so none of the
    // errors below can arise.
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  const std::string why = variable.empty() ? std::string("no environment variable names it")
                                           : std::string(variable) + " is not set";
  const std::string lead =
      base::Sprintf("bundledata: %s %q not found: %s", folderWanted ? "directory" : "file", resource, why);
  if (!IsLocal(resource)) {
    return base::Errorf("%s and the name is not a path below %s/%s", lead, kContents, kResources);
  }
  // Tested before modulePathText is used, which Dir leaves empty when the lookup failed.
  if (moduleError) return base::Errorf("%s and the running module could not be located: %w", lead, moduleError);
  std::optional<std::string> resources = moduleResources(modulePathText);
  if (!resources) {
    return base::Errorf("%s and the module %s is not inside a %s bundle, which would hold it at %s/%s/%s: %w", lead,
                        modulePathText, ".vst3", kContents, kResources, resource, ErrNotExist);
  }
  const std::string candidate = Join(*resources, resource);
  struct stat st;
  if (::stat(candidate.c_str(), &st) != 0) {
    // Saved at once, as building the messages may change errno.
    const int err = errno;
    if (err == ENOENT) return base::Errorf("%s and the bundle does not hold %s: %w", lead, candidate, ErrNotExist);
    return base::Errorf("%s and the bundle path cannot be read: %w", lead, StatError(candidate, err));
  }
  if (folderWanted && !S_ISDIR(st.st_mode)) {
    return base::Errorf("%s and %s in the bundle is not a directory", lead, candidate);
  }
  if (!folderWanted && !S_ISREG(st.st_mode)) {
    return base::Errorf("%s and %s in the bundle is not a regular file", lead, candidate);
  }
  return candidate;
}

base::Result<std::string> Dir(std::string_view variable, std::string_view resource) {
  // Runs the lookup even when the variable will decide; find then ignores a failure.
  const base::Result<std::string>& self = modulePath();
  static const std::string none;
  return find(variable, resource, true, self.ok() ? *self : none, self.error());
}

}  // namespace bundledata
