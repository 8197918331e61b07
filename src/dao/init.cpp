#include "dao/init.hpp"

#include "dao/ini_tool.hpp"
#include "dao/settings_mode.hpp"
#include "logging/logging.hpp"

namespace dao {

sql::Pool DB;

namespace {

sql::Options optionsFrom(const mysqlStruct& settings) {
  sql::Options options;
  options.host = settings.Ip;
  options.port = settings.Port;
  options.user = settings.User;
  options.password = settings.Password;
  options.database = settings.DbName;
  options.maxIdle = settings.MaxIdle < 0 ? 0 : static_cast<std::size_t>(settings.MaxIdle);
  return options;
}

}  // namespace

core::Error InitDB() {
  mysqlStruct settings;
  Load("../../secret.ini", "mysql", settings);
  WarnIfReadableByOthers(ResolvePath("../../secret.ini", std::source_location::current()));
  core::Error err = DB.Open(optionsFrom(settings));
  if (err) {
    logging::Print("Open DB Error!!!");
    return err;
  }
  logging::Print("============== MySQL Connect Success ==============");
  return {};
}

void Init() { InitDB(); }

std::string AdminTokenSha256() {
  adminStruct admin;
  Load("../../secret.ini", "admin", admin);
  return admin.TokenSha256;
}

}  // namespace dao
