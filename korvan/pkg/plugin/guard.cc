/*
 * Turns the exception being handled into text and writes it, with a stack trace, to standard
 * error. currentFaultText rethrows to inspect the fault, so it must run inside a handler; its view
 * can point into the exception and must be used before that handler ends.
 */
#include "korvan/pkg/plugin/guard.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace korvan::plugin {

std::string_view currentFaultText() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

void logPanic(std::string_view entry, std::string_view fault) noexcept {
  void* frames[64];
  const int n = backtrace(frames, 64);
  try {
    std::string line = "korvan: panic in ";
    line += entry;
    line += ": ";
    line += fault;
    line += '\n';
    // The array and its strings share one malloc block, so one free releases both; if it is null,
    // the frames print as "?".
    char** names = backtrace_symbols(frames, n);
    for (int i = 0; i < n; ++i) {
      line += "\t";
      if (names != nullptr) {
        line += names[i];
      } else {
        line += "?";
      }
      line += '\n';
    }
    std::free(names);
    line += '\n';
    // One write, so lines of different threads do not interleave.
    ssize_t off = 0;
    while (off < static_cast<ssize_t>(line.size())) {
      const ssize_t w = ::write(2, line.data() + off, line.size() - static_cast<size_t>(off));
      if (w <= 0) break;
      off += w;
    }
  } catch (...) {
    static const char fallback[] = "korvan: panic (no memory for the log line)\n";
    (void)!::write(2, fallback, sizeof fallback - 1);
  }
}

}  // namespace korvan::plugin
