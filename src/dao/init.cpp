#include "dao/init.hpp"

#include "dao/ini_tool.hpp"
#include "logging/logging.hpp"
#include "middleware/permission.hpp"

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
  if (!settings.Hosts.empty()) {
    if (core::Error error = sql::ParseHosts(settings.Hosts, options.hosts)) {
      ini::Fail("settings file: [mysql] hosts: " + error.Message());
    }
  }
  return options;
}

void initAdminToken() {
  adminStruct admin;
  Load("../../secret.ini", "admin", admin);
  if (admin.TokenSha256.empty()) {
    logging::Print("No administrator token set ([admin] token_sha256): every administrator route refuses");
  } else if (!middleware::SetAdminTokenSha256(admin.TokenSha256)) {
    logging::Print("[admin] token_sha256 is not 64 lowercase hex digits: every administrator route refuses");
  }
}

}  // namespace

core::Error InitDB() {
  mysqlStruct settings;
  Load("../../secret.ini", "mysql", settings);
  core::Error err = DB.Open(optionsFrom(settings));
  if (err) {
    logging::Print("Open DB Error!!!");
    return err;
  }
  logging::Print("============== MySQL Connect Success ==============");
  return {};
}

void Init() {
  InitDB();
  initAdminToken();
}

}  // namespace dao
