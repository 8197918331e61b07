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
  const auto count = [](std::int64_t value) { return value < 0 ? std::size_t{0} : static_cast<std::size_t>(value); };
  options.maxIdle = count(settings.MaxIdle);
  options.maxOpen = count(settings.MaxOpen);
  options.poolWaitMs = settings.PoolWaitMs < 0 ? 0 : settings.PoolWaitMs;
  options.connectTimeout = settings.ConnectTimeout;
  options.readTimeout = settings.ReadTimeout;
  options.writeTimeout = settings.WriteTimeout;
  if (!settings.Hosts.empty()) {
    if (core::Error error = sql::ParseHosts(settings.Hosts, options.hosts)) {
      ini::Fail("settings file: [mysql] hosts: " + error.Message());
    }
  }
  return options;
}

}  // namespace

core::Error InitDB() {
  mysqlStruct settings;
  Load(kSettingsFile, "mysql", settings);
  WarnIfReadableByOthers(ResolvePath(kSettingsFile, std::source_location::current()));
  core::Error err = sql::RunSync(DB.Open(optionsFrom(settings)));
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
  Load(kSettingsFile, "admin", admin);
  return admin.TokenSha256;
}

}  // namespace dao
