#pragma once

#include <cstdint>
#include <optional>

#include <boost/beast/http/basic_parser.hpp>

#include "web/limits.hpp"
#include "web/message.hpp"
#include "web/request_error.hpp"

namespace web {

// Parses one HTTP request straight into a web::Request, its header fields in
// one compact buffer. Unlike Beast's message container it puts no cap on a
// single field's length. Beyond Beast's own checks it refuses, in the order
// the bytes arrive (each a RequestError unless noted):
//   - an obs-folded field line (400), more than `maxHeaders` fields (431);
//     a head over `maxHead` bytes is Beast's header_limit (431);
//   - at the end of the head: no Host in an HTTP/1.1 request or more than one
//     Host (400); a Transfer-Encoding whose last coding is not chunked or that
//     names chunked twice (Beast's bad_transfer_encoding, 400), one naming
//     another coding before the final chunked (501); a Content-Length over
//     `maxBody` (413);
//   - in a chunked body: chunk data, chunk extensions and trailer fields
//     together over `maxBody` (413), the extensions alone over `maxHead`
//     (Beast's header_limit, 431). Trailer fields are read and dropped.
class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(const Limits& limits = Limits());

  Request& Get() { return request_; }
  unsigned Version() const { return version_; }
  // The memory the request holds so far (besides the connection's buffer).
  std::uint64_t HeldBytes() const {
    return request_.headers.AllocatedBytes() + request_.target.capacity() + request_.body.capacity();
  }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  using field = boost::beast::http::field;
  using verb = boost::beast::http::verb;

  void on_request_impl(verb, string_view method, string_view target, int version, error_code&) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(field f, string_view name, string_view value, error_code& ec) override;
  void on_header_impl(error_code& ec) override;
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
  std::size_t on_body_impl(string_view body, error_code&) override;
  void on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) override;
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override;
  void on_finish_impl(error_code&) override {}

  // Adds to the bytes counted against maxBody; false when they pass it.
  bool CountBodyBytes(std::uint64_t n);
  void MakeRoom(std::size_t more);

  std::uint64_t maxBody_;
  std::size_t maxHeaders_;
  std::size_t maxHead_;
  Request request_;
  unsigned version_ = 11;
  std::size_t hostFields_ = 0;
  std::optional<std::uint64_t> announced_;  // the Content-Length
  std::uint64_t bodyBytes_ = 0;             // chunk data, extensions and trailers
  std::uint64_t extensionBytes_ = 0;        // chunk extensions
};

}  // namespace web
