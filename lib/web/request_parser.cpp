#include "web/request_parser.hpp"

#include <algorithm>
#include <limits>

#include <boost/beast/http/error.hpp>

#include "core/trim.hpp"

namespace web {

namespace http = boost::beast::http;

namespace {

std::string_view View(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Beast joins a value continued on the next line (obs-fold) into one, so the
// fold shows only in the raw bytes. Beast hands a field over once all its
// lines and the byte after them are in its input, with the name pointing
// into that input: the first line ends at the first CR after the name (a
// name or value holds none), and a blank or tab after its CR LF continues it.
bool IsFolded(boost::beast::string_view name) {
  const char* p = name.data() + name.size();
  while (*p != '\r') ++p;
  return p[2] == ' ' || p[2] == '\t';
}

// RFC 9112 §6.1, §6.3: chunked must be the last coding and appear once; a
// coding before it is one this server does not implement. `beastChunked` is
// the base parser's view: it reads the body as chunked only then.
boost::system::error_code CheckTransferCodings(const Headers& headers, bool beastChunked) {
  std::size_t chunked = 0;
  std::size_t others = 0;
  bool lastIsChunked = false;
  for (const Headers::Field field : headers) {
    if (!EqualFold(field.name, "Transfer-Encoding")) continue;
    std::string_view list = field.value;
    while (!list.empty()) {
      const std::size_t comma = list.find(',');
      const std::string_view element = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      const std::string_view coding = core::Trim(element.substr(0, element.find(';')), " \t");
      if (coding.empty()) continue;
      lastIsChunked = EqualFold(coding, "chunked");
      ++(lastIsChunked ? chunked : others);
    }
  }
  if (!lastIsChunked || chunked != 1) return http::error::bad_transfer_encoding;
  if (others != 0) return RequestError::UnsupportedTransferCoding;
  if (!beastChunked) return http::error::bad_transfer_encoding;
  return {};
}

}  // namespace

RequestParser::RequestParser(const Limits& limits)
    : maxBody_(limits.maxBody), maxHeaders_(limits.maxHeaders), maxHead_(limits.maxHead) {
  header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(maxHead_, std::numeric_limits<std::uint32_t>::max())));
  // The body is counted here, after the checks that come before it; Beast's
  // own limit would refuse a large Content-Length before them.
  body_limit(std::numeric_limits<std::uint64_t>::max());
}

void RequestParser::on_request_impl(verb, string_view method, string_view target, int version, error_code&) {
  request_.method.assign(method.data(), method.size());
  request_.target.assign(target.data(), target.size());
  version_ = static_cast<unsigned>(version);
}

void RequestParser::on_field_impl(field f, string_view name, string_view value, error_code& ec) {
  if (IsFolded(name)) {
    ec = RequestError::ObsoleteLineFolding;
    return;
  }
  if (is_header_done()) {
    // A trailer field, after the last chunk.
    if (!CountBodyBytes(name.size() + value.size() + 4)) ec = RequestError::BodyTooLarge;
    return;
  }
  if (request_.headers.Size() >= maxHeaders_) {
    ec = RequestError::TooManyHeaders;
    return;
  }
  if (f == field::host) ++hostFields_;
  request_.headers.Add(View(name), View(value));
}

void RequestParser::on_header_impl(error_code& ec) {
  if (hostFields_ > 1) {
    ec = RequestError::DuplicateHost;
    return;
  }
  if (hostFields_ == 0 && version_ >= 11) {
    ec = RequestError::MissingHost;
    return;
  }
  if (request_.headers.Count("Transfer-Encoding") != 0) {
    ec = CheckTransferCodings(request_.headers, chunked());
    if (ec) return;
  }
  // GCC 12 at -O1 (the Asan build) thinks Beast's `return boost::none` inside
  // content_length() leaves the optional's storage unset: a false positive in
  // Boost's header, kept local to this call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
  if (const auto length = content_length(); length && *length > maxBody_) ec = RequestError::BodyTooLarge;
#pragma GCC diagnostic pop
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) {
  // An eager parse comes here with the bytes after the head even when
  // on_header_impl refused the length.
  if (!length) return;
  if (*length > maxBody_) {
    ec = RequestError::BodyTooLarge;
    return;
  }
  announced_ = *length;
}

// The body grows with what arrives, not with what the head announces (a
// client may announce much and send little), doubling, but never past the
// announced length.
void RequestParser::MakeRoom(std::size_t more) {
  std::string& body = request_.body;
  const std::size_t needed = body.size() + more;
  if (needed <= body.capacity()) return;
  std::uint64_t wanted = std::max<std::uint64_t>(needed, 2 * static_cast<std::uint64_t>(body.capacity()));
  if (announced_) wanted = std::min<std::uint64_t>(wanted, std::max<std::uint64_t>(needed, *announced_));
  // A fresh string: reserving on the old one would at least double it,
  // past the announced length.
  std::string grown;
  grown.reserve(static_cast<std::size_t>(wanted));
  grown.append(body);
  body.swap(grown);
}

std::size_t RequestParser::on_body_impl(string_view body, error_code&) {
  MakeRoom(body.size());
  request_.body.append(body.data(), body.size());
  return body.size();
}

void RequestParser::on_chunk_header_impl(std::uint64_t size, string_view extensions, error_code& ec) {
  extensionBytes_ += extensions.size();
  if (extensionBytes_ > maxHead_) {
    ec = http::error::header_limit;
    return;
  }
  if (!CountBodyBytes(extensions.size()) || !CountBodyBytes(size)) ec = RequestError::BodyTooLarge;
}

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
  MakeRoom(body.size());
  request_.body.append(body.data(), body.size());
  return body.size();
}

bool RequestParser::CountBodyBytes(std::uint64_t n) {
  if (n > maxBody_ - bodyBytes_) return false;
  bodyBytes_ += n;
  return true;
}

}  // namespace web
