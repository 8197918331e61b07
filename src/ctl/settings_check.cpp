/*
 * Checks a settings file in two ways: as text, line by line, and section by section through the
 * dao records and their rules. ReadSettings has to come first, because CheckSettings works on the
 * path and lines it stores. The sectionRules table drives both ways: it gives checkLayout the
 * known keys and CheckSettings the function for each section. Problems are gathered as findings,
 * so one run can report several. ReadMysql can also be called alone, by code that needs just the
 * database login.
 */
#include "ctl/settings_check.hpp"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "dao/guard_settings.hpp"
#include "dao/ini_tool.hpp"
#include "dao/links_settings.hpp"
#include "dao/notify_settings.hpp"
#include "dao/server_settings.hpp"
#include "dao/settings_mode.hpp"
#include "middleware/permission.hpp"
#include "notify/mail_templates.hpp"

namespace ctl {

namespace {

using Lines = std::vector<std::string>;

// Fills the section's record as the server would; a finding when it refuses.
template <core::Described S>
bool fillSection(const Lines& lines, std::string_view section, S& record, Findings& findings) {
  // FillFromLines yields an error on failure. Its text is not passed on; the finding names the
  // section and the possible causes, so that no value from the file gets into it.
  if (!dao::FillFromLines(lines, section, record)) return true;
  findings.push_back("[" + std::string(section) +
                     "]: a value the server refuses (a line that is not one key=value pair, or an integer key "
                     "that is not a decimal number): correct it");
  return false;
}

void checkAdmin(Settings& settings, Findings& findings) {
  const Lines& lines = settings.lines;
  dao::adminStruct admin;
  if (!fillSection(lines, "admin", admin, findings)) return;
  if (admin.TokenSha256.empty()) {
    findings.push_back(
        "[admin] token_sha256 is empty: nobody is the administrator; set it to the SHA-256 of a token "
        "(printf %s TOKEN | sha256sum)");
  } else if (!middleware::ParseTokenDigest(admin.TokenSha256)) {
    findings.push_back("[admin] token_sha256 is not 64 lowercase hex digits: write the token's SHA-256 there");
  }
}

void checkServer(Settings& settings, Findings& findings) {
  const Lines& lines = settings.lines;
  dao::serverStruct server;
  if (!fillSection(lines, "server", server, findings)) return;
  if (core::Error error = dao::CheckServerBounds(server)) findings.push_back(error.Message() + ": raise it");
  std::optional<web::AddressSet> proxies;
  std::string bad;
  if (!dao::ParseTrustedProxies(server, proxies, &bad)) {
    findings.push_back("[server] trusted_proxies: an entry is no address or CIDR range: correct it");
  }
}

void checkGuard(Settings& settings, Findings& findings) {
  const Lines& lines = settings.lines;
  dao::guardStruct guard;
  if (!fillSection(lines, "guard", guard, findings)) return;
  if (const std::string problem = dao::GuardSettingsProblem(guard); !problem.empty()) {
    findings.push_back("[guard] " + problem);
  }
}

void checkLinks(Settings& settings, Findings& findings) {
  dao::linksStruct links;
  if (!fillSection(settings.lines, "links", links, findings)) return;
  if (const std::string problem = dao::LinksSettingsProblem(links); !problem.empty()) {
    findings.push_back("[links] " + problem);
  }
}

void checkNotify(Settings& settings, Findings& findings) {
  dao::notifyStruct notify;
  if (!fillSection(settings.lines, "notify", notify, findings)) return;
  if (const std::string problem = dao::NotifySettingsProblem(notify); !problem.empty()) {
    findings.push_back("[notify] " + problem);
    return;
  }
  // The templates are found through the same record, so they are read only once its own check has
  // passed. The texts are dropped; just the problem counts.
  notify::MailTexts texts;
  if (const std::string problem = notify::ReadMailTemplates(notify, texts); !problem.empty()) {
    findings.push_back("[notify] " + problem);
  }
}

// The one section check that stores a result: settings.mysql is overwritten on each run and
// becomes empty when the section cannot be used.
void checkMysql(Settings& settings, Findings& findings) { settings.mysql = ReadMysql(settings.lines, findings); }

// The names come from the record's field descriptions, so a field added to a record is a known key
// without a change here.
template <core::Described S>
std::vector<std::string_view> keysOf() {
  std::vector<std::string_view> keys;
  core::ForEachField<S>([&](const auto& field) { keys.push_back(field.key); });
  return keys;
}

// One row of the section table: the name in the header, whether its absence is a finding, the keys
// checkLayout accepts, and the function that judges the values.
struct sectionRule {
  std::string_view name;
  bool required;
  std::vector<std::string_view> keys;
  void (*check)(Settings&, Findings&);
};

// Every section the server reads. A feature's section goes here with it.
const std::vector<sectionRule>& sectionRules() {
  // Built once and kept for the life of the process, so the pointers that ruleOf returns stay
  // valid.
  static const std::vector<sectionRule> rules{
      {"mysql", true, keysOf<dao::mysqlStruct>(), checkMysql},
      {"admin", true, keysOf<dao::adminStruct>(), checkAdmin},
      {"server", false, keysOf<dao::serverStruct>(), checkServer},
      {"guard", false, keysOf<dao::guardStruct>(), checkGuard},
      {"links", false, keysOf<dao::linksStruct>(), checkLinks},
      {"notify", false, keysOf<dao::notifyStruct>(), checkNotify},
  };
  return rules;
}

const sectionRule* ruleOf(std::string_view name) {
  for (const sectionRule& rule : sectionRules()) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// A key is named in a finding only when it looks like one (it may be a value
// written where a key belongs).
std::string keyName(std::string_view key) {
  // "db_port" is named as it stands; "My-Pass1" has capitals and a hyphen, so the finding says
  // "has no such key" instead.
  const bool plain = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? "key " + std::string(key) : "such key";
}

// Headers, pairs and key names, line by line.
void checkLayout(const Lines& lines, Findings& findings) {
  const sectionRule* current = nullptr;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    const std::string_view text = dao::ini::LineText(lines[i]);
    if (text.empty()) continue;
    if (text.front() == '[') {
      // The shortest header is one character in brackets: "[]" has size 2 and counts as unknown.
      const bool header = text.size() > 2 && text.back() == ']';
      current = header ? ruleOf(text.substr(1, text.size() - 2)) : nullptr;
      // Set for an unknown header too. With `current` null, the keys below it are neither called
      // homeless nor compared with a key list, so a mistyped header gives one finding and not one
      // per key.
      inSection = true;
      if (!current) findings.push_back(where + "an unknown section header: remove it or correct its name");
      continue;
    }
    std::string_view key;
    std::string_view value;
    if (!dao::ini::SplitPair(text, key, value)) {
      findings.push_back(where + "not one key=value pair (the server refuses the file): correct it");
    } else if (!inSection) {
      findings.push_back(where + "a key before any section header: move it into its section");
    } else if (current && std::find(current->keys.begin(), current->keys.end(), key) == current->keys.end()) {
      findings.push_back(where + "[" + std::string(current->name) + "] has no " + keyName(key) +
                         ": remove it or correct its name");
    }
  }
}

gid_t serverGroup() {
  // On a machine without that group, the effective group of the running tool is used in its place.
  if (const struct group* entry = ::getgrnam(kServerGroup)) return entry->gr_gid;
  return ::getegid();
}

void checkMode(const std::string& path, Findings& findings) {
  struct stat info {};
  // A file that cannot be examined gives no finding here; a failure to read it is the error of
  // ReadSettings.
  if (::stat(path.c_str(), &info) != 0) return;
  if (const std::string problem = dao::ModeProblem(info.st_mode, info.st_gid, serverGroup()); !problem.empty()) {
    findings.push_back("settings file " + path + ": " + problem);
  }
}

}  // namespace

core::Error ReadSettings(const std::string& path, Settings& settings) {
  // Set before reading, so the path is known even when the read fails.
  settings.path = path;
  settings.lines.clear();
  return dao::TryReadLines(path, settings.lines);
}

std::optional<dao::mysqlStruct> ReadMysql(const Lines& lines, Findings& findings) {
  dao::mysqlStruct mysql;
  if (!fillSection(lines, "mysql", mysql, findings)) return std::nullopt;
  // `findings` may hold lines from earlier checks; the growth from here on decides. All the tests
  // below run before giving up, so several wrong values are reported together.
  const std::size_t before = findings.size();
  sql::Options options;
  if (core::Error error = dao::OptionsFrom(mysql, options)) findings.push_back(error.Message() + ": correct it");
  if (mysql.DbName.empty()) findings.push_back("[mysql] dbname is empty: name the database");
  if (mysql.User.empty()) findings.push_back("[mysql] user is empty: name the database login");
  // The single port matters only when no hosts are listed. Then 0 and 65536 are refused, 1 and
  // 65535 accepted.
  if (mysql.Hosts.empty() && (mysql.Port < 1 || mysql.Port > 65535)) {
    findings.push_back("[mysql] port is not in 1..65535: set the database's port");
  }
  if (findings.size() != before) return std::nullopt;
  return mysql;
}

void CheckSettings(Settings& settings, Findings& findings) {
  checkMode(settings.path, findings);
  checkLayout(settings.lines, findings);
  for (const sectionRule& rule : sectionRules()) {
    // The check of an absent section is skipped, so a missing [admin] gives one finding and not a
    // second one about an empty token_sha256. An absent optional section is no finding.
    if (!dao::ini::HasHeader(settings.lines, rule.name)) {
      if (rule.required) findings.push_back("no [" + std::string(rule.name) + "] section: add it with its keys");
      continue;
    }
    rule.check(settings, findings);
  }
}

}  // namespace ctl
