#pragma once

#include <memory>
#include <string>

namespace core {

// An error value: empty on success, otherwise a message. Copies share their
// identity, so a process-wide value (a sentinel) can be recognised with Is().
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::make_shared<const std::string>(std::move(message))) {}

  explicit operator bool() const { return message_ != nullptr; }

  // The message text; empty for no error.
  const std::string& Message() const;

  // True when both are the very same error value (not merely equal texts).
  bool Is(const Error& other) const { return message_ && message_ == other.message_; }

 private:
  std::shared_ptr<const std::string> message_;
};

}  // namespace core
