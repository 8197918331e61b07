/*
 * Picks the status to answer a failed read with: the parser's own errors first, then named Beast
 * codes, which must precede the category test, since that would turn them all into 400.
 */
#include "web/read_error.hpp"

#include <boost/beast/http/error.hpp>

#include "web/request_error.hpp"

namespace web {

namespace http = boost::beast::http;

int StatusForReadError(const boost::system::error_code& ec) {
  if (const int status = StatusForRequestError(ec); status != 0) return status;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  if (ec.category() == http::make_error_code(http::error::bad_method).category()) return 400;
  return 0;
}

}  // namespace web
