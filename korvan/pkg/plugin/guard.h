// The failure guard of every bridge entry: no exception ever reaches the
// host. A caught fault is logged to standard error with a stack trace and
// the entry answers its failure value.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>
#include <type_traits>

namespace korvan::plugin {

// Writes "korvan: panic in <entry>: <fault>\n<trace>\n" with one write.
void logPanic(std::string_view entry, std::string_view fault) noexcept;
// The fault text of the exception being handled.
std::string_view currentFaultText() noexcept;

// Runs fn; after a fault answers `failure` (1 for a result code, 0 for a
// count or value, null for an object, nothing for void).
template <class F, class R = std::invoke_result_t<F>>
R recoverPanic(std::string_view entry, R failure, F&& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    logPanic(entry, currentFaultText());
    return failure;
  }
}

template <class F>
void recoverPanicVoid(std::string_view entry, F&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    logPanic(entry, currentFaultText());
  }
}

// The guard of an entry that answers a result code: 1 after a fault.
template <class F>
int32_t recoverPanicResult(std::string_view entry, F&& fn) noexcept {
  return recoverPanic<F, int32_t>(entry, 1, static_cast<F&&>(fn));
}

}  // namespace korvan::plugin
