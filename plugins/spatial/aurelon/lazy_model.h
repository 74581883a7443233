// A process-wide model that its first user builds. `lazyModel<T, build>()`
// names it (module start-up calls it, which builds nothing); `builtModel`
// answers it, running `build` on first use. A fault the build raises is
// remembered as its own text, which every later call raises again.
//
// Thread-safe (base::Lazy). Never destroyed: the module stays loaded and
// editors may paint late.
#pragma once

#include "internal/base/error.h"
#include "internal/base/lazy.h"

namespace aurelon {

template <class T, T (*build)()>
base::Lazy<const T*>& lazyModel() {
  static auto* value = new base::Lazy<const T*>([]() -> base::Result<const T*> {
    try {
      return static_cast<const T*>(new T(build()));
    } catch (const base::Fault& f) {
      return base::Error::New(f.message());
    }
  });
  return *value;
}

template <class T, T (*build)()>
const T& builtModel() {
  const auto& r = lazyModel<T, build>().Get();
  if (!r.ok()) base::Panic(r.error().Text());
  return **r;
}

}  // namespace aurelon
