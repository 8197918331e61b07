#pragma once

#include <system_error>

#include <boost/system/error_code.hpp>

namespace web {

// Why the request parser refused a request, beyond Beast's own parse errors.
enum class RequestError {
  TooManyHeaders = 1,         // 431: more header fields than the limit
  MissingHost,                // 400: an HTTP/1.1 request without Host
  DuplicateHost,              // 400: more than one Host field
  ObsoleteLineFolding,        // 400: a field value continued on the next line
  UnsupportedTransferCoding,  // 501: a coding other than chunked before the final chunked
  BodyTooLarge,               // 413: body, chunk extensions and trailers over the limit
};

const boost::system::error_category& RequestErrorCategory();
boost::system::error_code make_error_code(RequestError e);

// The status to answer a read that failed with `ec`: the code's for a
// RequestError, 0 for any other error.
int StatusForRequestError(const boost::system::error_code& ec);

}  // namespace web

namespace boost::system {
template <>
struct is_error_code_enum<web::RequestError> : std::true_type {};
}  // namespace boost::system
