#pragma once

// A shared library that this program does not link but opens the first time
// one of its functions is called, so that a server whose features never call
// it never maps it (nor the libraries it needs). A library that cannot be
// opened, or lacks a function, ends the process with a diagnostic, as the
// dynamic loader would have refused to start it.

#include <mutex>

namespace outbound {

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : soname_(soname) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The address of `name` in the library, opened by this call if needed.
  void* Symbol(const char* name);

  template <class T>
  T* Get(const char* name) {
    return reinterpret_cast<T*>(Symbol(name));
  }

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace outbound
