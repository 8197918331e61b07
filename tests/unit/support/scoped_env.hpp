#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// One environment variable changed for the guard's lifetime: the value it had
// (or its absence) is put back when the guard ends.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
  }
  ScopedEnv(const char* name, const char* value) : ScopedEnv(name) { Set(value); }
  ~ScopedEnv() { Restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A null value unsets the variable.
  void Set(const char* value) const {
    if (value != nullptr) {
      ::setenv(name_, value, 1);
    } else {
      ::unsetenv(name_);
    }
  }
  void Set(const std::string& value) const { Set(value.c_str()); }
  void Unset() const { Set(nullptr); }
  void Restore() const { Set(old_ ? old_->c_str() : nullptr); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testsupport
