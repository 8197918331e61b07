/*
 * Lets a RequestError travel as a Boost error_code: make_error_code pairs its number with one
 * category, and StatusForRequestError turns it back into an HTTP status.
 */
#include "web/request_error.hpp"

#include <string>

namespace web {

namespace {

class Category : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "web.request"; }
  std::string message(int value) const override {
    switch (static_cast<RequestError>(value)) {
      case RequestError::TooManyHeaders:
        return "too many header fields";
      case RequestError::MissingHost:
        return "no Host header field";
      case RequestError::DuplicateHost:
        return "more than one Host header field";
      case RequestError::ObsoleteLineFolding:
        return "obsolete line folding";
      case RequestError::UnsupportedTransferCoding:
        return "transfer coding not implemented";
      case RequestError::BodyTooLarge:
        return "body over the limit";
    }
    return "request error";
  }
};

}  // namespace

const boost::system::error_category& RequestErrorCategory() {
  // Categories without an id compare by address, so the codes must all share this one object,
  // built on first use.
  static const Category category;
  return category;
}

boost::system::error_code make_error_code(RequestError e) { return {static_cast<int>(e), RequestErrorCategory()}; }

int StatusForRequestError(const boost::system::error_code& ec) {
  // A number means something only within its category: 1 is TooManyHeaders here and another error
  // elsewhere, so this comes before the cast.
  if (ec.category() != RequestErrorCategory()) return 0;
  switch (static_cast<RequestError>(ec.value())) {
    case RequestError::TooManyHeaders:
      return 431;
    case RequestError::UnsupportedTransferCoding:
      return 501;
    case RequestError::BodyTooLarge:
      return 413;
    case RequestError::MissingHost:
    case RequestError::DuplicateHost:
    case RequestError::ObsoleteLineFolding:
      return 400;
  }
  // Reached only by a value outside the enum.
  return 400;
}

}  // namespace web
