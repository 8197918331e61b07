/*
 * Opens the image module at run time, fetches its table of functions and starts the library,
 * keeping the outcome, good or bad, for the whole process.
 */
#include "image/loader.hpp"

#include <dlfcn.h>

#include <mutex>

namespace image {

namespace {

// Either `api` is set and `problem` empty, or `api` is null and `problem` says why.
struct loaded {
  const ImageApi* api = nullptr;
  std::string problem;
};

loaded load() {
  // Never closed: the library's threads and types live as long as the process.
  void* module = dlopen(BRINDLET_IMAGE_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return {nullptr, std::string("the image module did not load: ") + dlerror()};
  using Entry = const ImageApi* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, kApiSymbol));
  if (entry == nullptr) return {nullptr, std::string("the image module has no ") + kApiSymbol};
  const ImageApi* api = entry();
  if (std::string why = api->start("brindlet"); !why.empty()) return {nullptr, "the image library: " + why};
  return {api, {}};
}

}  // namespace

const ImageApi* LoadImages(std::string& problem) {
  // A static local is initialised once even when threads race here, so a failure is never retried.
  static const loaded once = load();
  problem = once.problem;
  return once.api;
}

}  // namespace image
