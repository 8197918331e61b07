/*
 * Gives an error's text by reference, using one static empty string for success.
 */
#include "core/error.hpp"

namespace core {

const std::string& Error::Message() const {
  static const std::string empty;
  return message_ ? *message_ : empty;
}

}  // namespace core
