#include "dao/server_limits.hpp"

#include <string>

#include "dao/ini_tool.hpp"

namespace dao {

core::Error CheckServerLimits(const ServerLimits& limits) {
  core::Error err;
  core::ForEachField<ServerLimits>([&](const auto& field) {
    if (!err && limits.*field.member < 1) {
      err = core::Error(std::string("[server] ").append(field.key).append(" must be at least 1"));
    }
  });
  return err;
}

ServerLimits LoadServerLimits() {
  ServerLimits limits;
  // Without a [server] header every bound keeps its default (a file that
  // predates the section may hold lines no section of it would accept).
  if (!HasSection("../../secret.ini", "server")) return limits;
  Load("../../secret.ini", "server", limits);
  if (core::Error err = CheckServerLimits(limits)) ini::Fail("settings file: " + err.Message());
  return limits;
}

}  // namespace dao
