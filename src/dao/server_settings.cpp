#include "dao/server_settings.hpp"

#include "dao/ini_tool.hpp"

namespace dao {

serverStruct LoadServerSettings() {
  serverStruct settings;
  Load("../../secret.ini", "server", settings);
  return settings;
}

}  // namespace dao
