#include "dao/guard_settings.hpp"

#include "dao/ini_tool.hpp"

namespace dao {

namespace {

constexpr std::string_view kSettingsFile = "../../secret.ini";

}  // namespace

std::optional<web::AddressSet> LoadTrustedProxies() {
  // Without a [server] header the key is absent: a file that predates the
  // section may hold lines that no section of it would accept.
  if (!HasSection(kSettingsFile, "server")) return std::nullopt;
  proxyStruct settings;
  Load(kSettingsFile, "server", settings);
  if (settings.TrustedProxies == proxyStruct::kAbsent) return std::nullopt;
  web::AddressSet trusted;
  std::string bad;
  if (!web::AddressSet::Parse(settings.TrustedProxies, trusted, &bad)) {
    ini::Fail("settings file: [server] trusted_proxies: \"" + bad + "\" is no address or CIDR range");
  }
  return trusted;
}

std::string GuardSettingsProblem(const guardStruct& settings) {
  if (settings.ApplyPerHour < 1) return "apply_per_hour must be at least 1";
  if (settings.ApplyBurst < 1) return "apply_burst must be at least 1";
  if (settings.MaxWaiting < 0) return "max_waiting must not be negative";
  if (settings.RefuseDuplicates != 0 && settings.RefuseDuplicates != 1) return "refuse_duplicates must be 0 or 1";
  if (settings.ApplyPeriod < 1) return "apply_period must be at least 1";
  return {};
}

std::optional<guardStruct> LoadGuardSettings() {
  if (!HasSection(kSettingsFile, "guard")) return std::nullopt;
  guardStruct settings;
  Load(kSettingsFile, "guard", settings);
  if (const std::string problem = GuardSettingsProblem(settings); !problem.empty()) {
    ini::Fail("settings file: [guard] " + problem);
  }
  return settings;
}

}  // namespace dao
