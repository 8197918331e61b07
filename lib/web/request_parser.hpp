#pragma once

#include <string>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include "web/message.hpp"

namespace web {

// Parses one HTTP request straight into a web::Request. Unlike Beast's
// message container it puts no cap on a single header's length: only the
// head and body limits of the base parser apply.
class RequestParser : public boost::beast::http::basic_parser<true> {
 public:
  Request& Get() { return request_; }
  unsigned Version() const { return version_; }

 private:
  using error_code = boost::beast::error_code;
  using string_view = boost::beast::string_view;
  using field = boost::beast::http::field;
  using verb = boost::beast::http::verb;

  void on_request_impl(verb, string_view method, string_view target, int version, error_code&) override {
    request_.method.assign(method.data(), method.size());
    request_.target.assign(target.data(), target.size());
    version_ = static_cast<unsigned>(version);
  }
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(field f, string_view name, string_view value, error_code&) override {
    if (f == field::transfer_encoding) transferEncoding_ = true;
    request_.headers.emplace_back(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
  }
  // A request whose last transfer coding is not chunked has no length that
  // can be trusted; the base parser would read it as bodiless and take the
  // body for the next request.
  void on_header_impl(error_code& ec) override {
    if (transferEncoding_ && !chunked()) ec = boost::beast::http::error::bad_transfer_encoding;
  }
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
    if (length) request_.body.reserve(static_cast<std::size_t>(*length));
  }
  std::size_t on_body_impl(string_view body, error_code&) override {
    request_.body.append(body.data(), body.size());
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override {
    request_.body.append(body.data(), body.size());
    return body.size();
  }
  void on_finish_impl(error_code&) override {}

  Request request_;
  unsigned version_ = 11;
  bool transferEncoding_ = false;
};

}  // namespace web
