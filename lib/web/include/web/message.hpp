#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/answer_body.hpp"
#include "web/headers.hpp"

namespace web {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Value of the first header named `name` (ASCII case-insensitive), or "".
std::string_view FindHeader(const HeaderList& headers, std::string_view name);
std::string_view FindHeader(const Headers& headers, std::string_view name);

// A request as the transport read it, or as a test builds it.
struct Request {
  std::string method;
  std::string target;  // path and query as sent: "/api/tag/list?x=1"
  Headers headers;
  std::string body;
  std::string remoteAddress;  // "127.0.0.1:50312"; empty when unknown
};

// The answer the engine produced for one request.
struct Response {
  int status = 200;
  HeaderList headers;
  AnswerBody body;
  bool closeConnection = false;  // the peer must not send further requests
  bool dropConnection = false;   // send nothing at all and close (the peer is gone)

  std::string_view Header(std::string_view name) const { return FindHeader(headers, name); }
};

}  // namespace web
