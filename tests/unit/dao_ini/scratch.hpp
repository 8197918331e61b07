#pragma once

// Test helpers: a scratch directory removed at the end of the test, an
// environment variable restored at the end of the test, and the settings
// record the tests fill.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "../support/scoped_env.hpp"

namespace dao_ini_test {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dao_ini_XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes `content` byte for byte and returns the file's full path.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::string file = Path(name);
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

using testsupport::ScopedEnv;

struct Settings {
  std::string DbName;
  std::string User;
  std::int64_t Port = 0;
  std::string Password;
  std::string Ip;
  double Ratio = 0.5;  // no settings kind: never filled

  static constexpr auto Fields() {
    return std::tuple{core::Member("dbname", &Settings::DbName), core::Member("user", &Settings::User),
                      core::Member("port", &Settings::Port),     core::Member("password", &Settings::Password),
                      core::Member("ip", &Settings::Ip),         core::Member("ratio", &Settings::Ratio)};
  }
  friend bool operator==(const Settings&, const Settings&) = default;
  friend void PrintTo(const Settings& s, std::ostream* os) {
    *os << "{dbname=\"" << s.DbName << "\" user=\"" << s.User << "\" port=" << s.Port << " password=\"" << s.Password
        << "\" ip=\"" << s.Ip << "\" ratio=" << s.Ratio << "}";
  }
};

}  // namespace dao_ini_test
