#include "outbound/lazy_library.hpp"

#include <dlfcn.h>

#include <string>

#include "core/exit_diagnostic.hpp"

namespace outbound {

void* LazyLibrary::Symbol(const char* name) {
  std::call_once(opened_, [this] {
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) core::ExitWithDiagnostic(std::string("outbound: ") + dlerror());
  });
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr) core::ExitWithDiagnostic(std::string("outbound: ") + soname_ + " has no " + name);
  return symbol;
}

}  // namespace outbound
