#pragma once

// The heads of the answers one transfer got, one a hop, as curl's header
// callback hands them over: the redirects followed, and the final answer's
// fields.

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

#include "outbound/fetch.hpp"

namespace outbound {

class ResponseHeads {
 public:
  // One line of a head as curl passes it (CURLOPT_HEADERFUNCTION), on the
  // transfer's own handle.
  void Line(CURL* easy, std::string_view line);

  // Each head that sent the transfer on, with where it led; `finalUrl` is
  // where the transfer ended, which may have given no head of its own.
  std::vector<Redirect> Redirects(const std::string& finalUrl) const;

  // The fields of the final answer: empty when `finalUrl` gave no head.
  ResponseHeaders FinalHeaders(CURL* easy, const std::string& finalUrl) const;

 private:
  struct Head {
    std::string url;
    long httpStatus = 0;
  };

  std::vector<Head> heads_;
  bool inHead_ = false;  // a status line came, its blank line not yet
};

}  // namespace outbound
