/*
 * Turns the "[mysql]" settings into pool options and opens the process-wide pool with them. Init
 * calls InitDB, which converts the settings before it opens DB. A malformed hosts list ends the
 * process, while a failed open is logged and returned by InitDB.
 */
#include "dao/init.hpp"

#include "dao/ini_tool.hpp"
#include "logging/logging.hpp"

namespace dao {

sql::Pool DB;

core::Error OptionsFrom(const mysqlStruct& settings, sql::Options& options) {
  options.host = settings.Ip;
  options.port = settings.Port;
  options.user = settings.User;
  options.password = settings.Password;
  options.database = settings.DbName;
  // A negative value cast straight to size_t would become huge, so it counts as 0: a MaxOpen of -1
  // gives 0.
  const auto count = [](std::int64_t value) { return value < 0 ? std::size_t{0} : static_cast<std::size_t>(value); };
  options.maxIdle = count(settings.MaxIdle);
  options.maxOpen = count(settings.MaxOpen);
  options.poolWaitMs = settings.PoolWaitMs < 0 ? 0 : settings.PoolWaitMs;
  options.connectTimeout = settings.ConnectTimeout;
  options.readTimeout = settings.ReadTimeout;
  options.writeTimeout = settings.WriteTimeout;
  options.statementCache = count(settings.StatementCache);
  if (settings.Hosts.empty()) return {};
  if (core::Error error = sql::ParseHosts(settings.Hosts, options.hosts)) {
    return core::Error("[mysql] hosts: " + error.Message());
  }
  return {};
}

// The location is taken here because the relative path is resolved from this source file's folder.
std::string SettingsPath() { return ResolvePath(kSettingsFile, std::source_location::current()); }

core::Error InitDB(const mysqlStruct& settings) {
  sql::Options options;
  if (core::Error error = OptionsFrom(settings, options)) ini::Fail("settings file: " + error.Message());
  // RunSync drives the coroutine to its end, so the outcome is known before returning.
  core::Error err = sql::RunSync(DB.Open(std::move(options)));
  if (err) {
    logging::Print("Open DB Error!!!");
    return err;
  }
  logging::Print("============== MySQL Connect Success ==============");
  return {};
}

void Init(const mysqlStruct& settings) { InitDB(settings); }

}  // namespace dao
