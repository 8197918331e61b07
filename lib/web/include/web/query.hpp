#pragma once

#include <string>
#include <string_view>

namespace web {

// One parameter of a request's query string.
struct QueryParam {
  bool present = false;
  bool valid = true;  // false: its value holds a malformed %-escape
  std::string value;  // decoded: "+" as a blank, each %XX as its byte
};

// The first parameter named `name` (compared as sent) in `rawQuery`, the
// query without "?": "a=1&b=2". A name without "=" has the empty value.
QueryParam FindQueryParam(std::string_view rawQuery, std::string_view name);

}  // namespace web
