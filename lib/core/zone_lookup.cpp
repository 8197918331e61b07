/*
 * Turns TZ-style settings into a Zone. FindZone picks a name, tries it as a zone file through
 * ReadZoneFile, and only when that fails reads it as a POSIX rule through FromRule. A file that is
 * missing, too large or malformed counts as not found, so the next choice is tried.
 */
#include "core/zone_lookup.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/posix_rule.hpp"
#include "core/tzif.hpp"

namespace core {

namespace {

constexpr std::string_view kDefaultZone = "/etc/localtime";
constexpr std::string_view kDefaultZoneDir = "/usr/share/zoneinfo";
// Zone files are a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxZoneFile = 1 << 20;

std::optional<std::string> ReadFile(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  // May overshoot the limit by up to one buffer, which is how the check below tells an oversized
  // file.
  while (bytes.size() <= kMaxZoneFile) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get()) || bytes.size() > kMaxZoneFile) return std::nullopt;
  return bytes;
}

std::optional<TzifData> ReadZoneFile(std::string_view name, const char* tzdir) {
  if (name.empty()) return std::nullopt;
  std::string path(name);
  // Absolute names bypass tzdir; an unset or empty tzdir means the default directory.
  if (name.front() != '/') {
    const std::string_view dir = tzdir != nullptr && *tzdir != '\0' ? std::string_view(tzdir) : kDefaultZoneDir;
    path = std::string(dir) + "/" + path;
  }
  const std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) return std::nullopt;
  return ParseTzif(*bytes);
}

Zone FromRule(std::string_view text, const char* tzdir) {
  const PosixRule rule = PosixRule::Parse(text);
  if (rule.WantsDefaultDates()) {
    const std::optional<TzifData> defaults = ReadZoneFile("posixrules", tzdir);
    if (defaults && defaults->types.size() >= 2) return Zone(*defaults, rule);
  }
  return Zone(rule);
}

}  // namespace

Zone FindZone(const char* tz, const char* tzdir) {
  std::string_view name = kDefaultZone;
  if (tz != nullptr) {
    // Empty is handled first because front() below needs a character.
    name = *tz == '\0' ? std::string_view("Universal") : std::string_view(tz);
    if (name.front() == ':') name.remove_prefix(1);
  }
  if (const std::optional<TzifData> data = ReadZoneFile(name, tzdir)) return Zone(*data);
  // A lone ":" leaves an empty name, which, like an unreadable default file, gives a default Zone
  // and isn't parsed as a rule.
  if (name.empty() || name == kDefaultZone) return Zone();
  return FromRule(name, tzdir);
}

}  // namespace core
