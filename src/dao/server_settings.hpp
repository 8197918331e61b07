#pragma once

#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace dao {

// The "[server]" section of the settings file. Its keys must not share a name
// with another section's: a section's keys are read to the end of the file.
struct serverStruct {
  std::string AdminListen;  // "host:port" of the operator's listener; empty: none
  std::string CorsOrigins;  // "origin,origin" allowed to call the API from a browser; empty: none

  static constexpr auto Fields() {
    return std::tuple{core::Member("admin_listen", &serverStruct::AdminListen),
                      core::Member("cors_origins", &serverStruct::CorsOrigins)};
  }
};

// Reads "[server]" (as every section is read: to the end of the file); no
// "[server]" header: every key keeps its default. Ends the
// process (status 2) on a missing or malformed settings file.
serverStruct LoadServerSettings();

}  // namespace dao
