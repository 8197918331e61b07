#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

// The process's settings file, for Load called from a source file of this
// folder: secret.ini at the root of the source tree (or BRINDLET_CONFIG).
inline constexpr std::string_view kSettingsFile = "../../secret.ini";

// The "[mysql]" section of the settings file.
struct mysqlStruct {
  std::string DbName;
  std::string User;
  std::int64_t Port = 0;
  std::string Password;
  std::string Ip;
  std::int64_t MaxIdle = 64;         // idle connections the pool keeps
  std::int64_t MaxOpen = 100;        // open connections at most; 0: no bound
  std::int64_t PoolWaitMs = 5000;    // how long a request waits for a free connection
  std::int64_t ConnectTimeout = 5;   // seconds
  std::int64_t ReadTimeout = 30;     // seconds
  std::int64_t WriteTimeout = 30;    // seconds
  std::string Hosts;                 // "host:port,…"; when set, in place of Ip and Port
  std::int64_t StatementCache = 32;  // prepared statements kept per connection; 0: none
  std::int64_t ShareReads = 1;       // identical list reads share one query; 0: each its own

  static constexpr auto Fields() {
    return std::tuple{core::Member("dbname", &mysqlStruct::DbName),
                      core::Member("user", &mysqlStruct::User),
                      core::Member("port", &mysqlStruct::Port),
                      core::Member("password", &mysqlStruct::Password),
                      core::Member("ip", &mysqlStruct::Ip),
                      core::Member("max_idle", &mysqlStruct::MaxIdle),
                      core::Member("max_open", &mysqlStruct::MaxOpen),
                      core::Member("pool_wait_ms", &mysqlStruct::PoolWaitMs),
                      core::Member("connect_timeout", &mysqlStruct::ConnectTimeout),
                      core::Member("read_timeout", &mysqlStruct::ReadTimeout),
                      core::Member("write_timeout", &mysqlStruct::WriteTimeout),
                      core::Member("hosts", &mysqlStruct::Hosts),
                      core::Member("statement_cache", &mysqlStruct::StatementCache),
                      core::Member("share_reads", &mysqlStruct::ShareReads)};
  }
};

// The "[admin]" section: the lowercase hex SHA-256 of the administrator's token.
struct adminStruct {
  std::string TokenSha256;

  static constexpr auto Fields() { return std::tuple{core::Member("token_sha256", &adminStruct::TokenSha256)}; }
};

// The settings file the server reads: BRINDLET_CONFIG, else kSettingsFile.
std::string SettingsPath();

// The pool's options from the "[mysql]" section; an error names a malformed
// hosts list.
core::Error OptionsFrom(const mysqlStruct& settings, sql::Options& options);

// The process-wide database handle.
extern sql::Pool DB;

// Opens DB with the "[mysql]" section's settings and logs the outcome; ends
// the process (status 2) on a malformed hosts list.
core::Error InitDB(const mysqlStruct& settings);

// The persistence layer's start-up, once the settings are read: opens DB.
void Init(const mysqlStruct& settings);

}  // namespace dao
