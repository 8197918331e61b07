/*
 * Turns the settings file into a Reading: the values, and an ordered list of findings that carry a
 * text for the server's start-up, one for the control tool, or both. Read loads the lines once and
 * hands them to a reader, whose run visits the sections in a fixed order. The sections are filled
 * from the same lines, so a problem in one does not keep the others from being read. section_
 * labels each finding, so about() has to come before anything is added for a section.
 */
#include <cstdlib>
#include <string_view>

#include "dao/ini_tool.hpp"
#include "middleware/permission.hpp"
#include "settings/file_mode.hpp"
#include "settings/layout.hpp"
#include "settings/settings.hpp"

namespace settings {

namespace {

using Lines = std::vector<std::string>;

// Collects the findings of one reading in start-up's order.
class reader {
 public:
  reader(Reading& reading, gid_t serverGroup) : r_(reading), serverGroup_(serverGroup) {}

  // Two steps depend on earlier ones: serverBounds reads the flag that serverTexts sets, and
  // mailTexts dereferences the notify optional, so it runs only when that section was accepted.
  // The mode and layout findings are added before the first about() and so carry no section label.
  void run() {
    if (std::string mode = ModeFinding(r_.path, serverGroup_); !mode.empty()) toolOnly(std::move(mode));
    for (std::string& finding : LayoutFindings(r_.lines)) toolOnly(std::move(finding));
    about("server");
    serverTexts();
    section("guard", r_.values.guard, GuardSettingsProblem);
    if (section("notify", r_.values.notify, NotifySettingsProblem)) mailTexts();
    section("links", r_.values.links, LinksSettingsProblem);
    section("public", r_.values.pages, PublicSettingsProblem);
    section("feeds", r_.values.feeds, FeedsSettingsProblem);
    section("avatars", r_.values.avatars, AvatarsSettingsProblem);
    mysql();
    admin();
    serverBounds();
  }

 private:
  void add(Phase phase, Severity severity, std::string serverText, std::string toolText) {
    r_.findings.push_back({section_, phase, severity, std::move(serverText), std::move(toolText)});
  }
  void fatal(Phase phase, std::string serverText, std::string toolText) {
    add(phase, Severity::kFatal, std::move(serverText), std::move(toolText));
  }
  // A finding with an empty server text: it has words for the control tool alone.
  void toolOnly(std::string toolText) { add(Phase::kBeforeDatabase, Severity::kWarning, {}, std::move(toolText)); }
  // The section that the findings added from now on are about.
  void about(std::string_view section) { section_ = std::string(section); }

  std::string formatText() const { return "settings file " + r_.path + ": " + dao::ini::FormatError().Message(); }
  static std::string refusedText(std::string_view section) {
    return "[" + std::string(section) +
           "]: a value the server refuses (a line that is not one key=value pair, or an integer key that is not a "
           "decimal number): correct it";
  }
  bool hasHeader(std::string_view section) const { return dao::ini::HasHeader(r_.lines, section); }

  // Fills `record` from the section's lines; a format finding when they are
  // refused. `toolReports`: the check names it too.
  template <dao::FieldKinds kinds = dao::FieldKinds::kAll, core::Described S>
  bool fill(Phase phase, std::string_view section, S& record, bool toolReports = true) {
    // FillFromLines returns an error that tests true when the lines are refused. The finding is
    // fatal even when toolReports is false; it then has no tool text.
    if (!dao::FillFromLines<kinds>(r_.lines, section, record)) return true;
    fatal(phase, formatText(), toolReports ? refusedText(section) : std::string());
    return false;
  }

  // A feature's section: none without its header, else its record when its
  // values can be used. Whether it can.
  template <class S>
  bool section(std::string_view name, std::optional<S>& out, std::string (*problemOf)(const S&)) {
    // A missing header adds no finding and leaves `out` empty, which is how a feature stays off.
    if (!hasHeader(name)) return false;
    about(name);
    // Filled as a local and moved out only after both tests, so an optional that holds a record
    // holds one that passed its check.
    S record;
    if (!fill(Phase::kBeforeDatabase, name, record)) return false;
    if (const std::string problem = problemOf(record); !problem.empty()) {
      const std::string text = "[" + std::string(name) + "] " + problem;
      fatal(Phase::kBeforeDatabase, "settings file: " + text, text);
      return false;
    }
    out = std::move(record);
    return true;
  }

  void serverTexts() {
    if (!hasHeader("server")) return;
    // The first of two passes over [server]: only the text keys are filled here. The integer keys
    // wait for serverBounds, whose findings belong to the phase after the database.
    serverTextsRefused_ = !fill<dao::FieldKinds::kText>(Phase::kBeforeDatabase, "server", r_.values.server);
    if (serverTextsRefused_) return;
    std::string bad;
    if (!ParseTrustedProxies(r_.values.server, r_.values.trustedProxies, &bad)) {
      // The server's text quotes the entry at fault; the tool's text leaves it out.
      fatal(Phase::kBeforeDatabase,
            "settings file: [server] trusted_proxies: \"" + bad + "\" is no address or CIDR range",
            "[server] trusted_proxies: an entry is no address or CIDR range: correct it");
    }
  }

  void mailTexts() {
    const std::string problem = ReadMailTemplates(*r_.values.notify, r_.values.mailTexts);
    if (!problem.empty()) fatal(Phase::kBeforeDatabase, "[notify] " + problem, "[notify] " + problem);
  }

  // Read as the server reads it, header or not; the check wants the header.
  void mysql() {
    about("mysql");
    const bool header = hasHeader("mysql");
    if (!header) toolOnly("no [mysql] section: add it with its keys");
    dao::mysqlStruct& mysql = r_.values.mysql;
    if (!fill(Phase::kBeforeDatabase, "mysql", mysql, header)) return;
    // Start-up's wording of the mode rule. Its tool text is empty because run() has already added
    // the tool's own mode finding.
    const std::string modeWarning = ModeWarning(r_.path);
    if (!modeWarning.empty()) add(Phase::kBeforeDatabase, Severity::kWarning, modeWarning, {});
    // Taken after the mode warning, so that warning does not count against the database: with 2
    // findings here and an empty dbname the size becomes 3, and mysqlUsable is set to false.
    const std::size_t before = r_.findings.size();
    sql::Options options;
    if (core::Error error = dao::OptionsFrom(mysql, options)) {
      fatal(Phase::kBeforeDatabase, "settings file: " + error.Message(), error.Message() + ": correct it");
    }
    // What follows is for the control tool, which has already been told that the section is
    // missing.
    if (!header) return;
    if (mysql.DbName.empty()) toolOnly("[mysql] dbname is empty: name the database");
    if (mysql.User.empty()) toolOnly("[mysql] user is empty: name the database login");
    if (mysql.Hosts.empty() && (mysql.Port < 1 || mysql.Port > 65535)) {
      toolOnly("[mysql] port is not in 1..65535: set the database's port");
    }
    r_.values.mysqlUsable = r_.findings.size() == before;
    // Not a reason to leave the database unchecked.
    if (mysql.Password.empty() && (!mysql.Hosts.empty() || (!mysql.Ip.empty() && mysql.Ip != "localhost"))) {
      toolOnly("[mysql] password is empty: a database reached over TCP needs the login's password; set it");
    }
  }

  void admin() {
    about("admin");
    const bool header = hasHeader("admin");
    if (!header) toolOnly("no [admin] section: add it with its keys");
    // A reference, bound before fill runs, so the tests below see the value that fill writes.
    const std::string& digest = r_.values.admin.TokenSha256;
    if (!fill(Phase::kAfterDatabase, "admin", r_.values.admin, header)) return;
    // Both digest findings are warnings, not fatal. Without the header their tool text is empty,
    // since the missing section was reported above.
    if (digest.empty()) {
      add(Phase::kAfterDatabase, Severity::kWarning,
          "No administrator token set ([admin] token_sha256): every administrator route refuses",
          header ? "[admin] token_sha256 is empty: nobody is the administrator; set it to the SHA-256 of a token "
                   "(printf %s TOKEN | sha256sum | cut -d' ' -f1)"
                 : "");
    } else if (!middleware::ParseTokenDigest(digest)) {
      add(Phase::kAfterDatabase, Severity::kWarning,
          "[admin] token_sha256 is not 64 lowercase hex digits: every administrator route refuses",
          header ? "[admin] token_sha256 is not 64 lowercase hex digits: write the token's SHA-256 there" : "");
    }
  }

  void serverBounds() {
    if (!hasHeader("server")) return;
    about("server");
    // The second pass, for the integer keys. If the text pass was refused, the tool has its
    // finding already, so it gets no second one.
    if (!fill<dao::FieldKinds::kInteger>(Phase::kAfterDatabase, "server", r_.values.server, !serverTextsRefused_)) {
      return;
    }
    // Integers that could be read are still not judged when the text pass failed; that fatal
    // finding stands on its own.
    if (serverTextsRefused_) return;
    if (core::Error err = CheckServerBounds(r_.values.server)) {
      fatal(Phase::kAfterDatabase, "settings file: " + err.Message(), err.Message() + ": raise it");
    }
  }

  Reading& r_;
  const gid_t serverGroup_;
  std::string section_;
  bool serverTextsRefused_ = false;
};

}  // namespace

std::string SettingsPath() {
  // The environment comes first, then the path set at build time, then the dao default. A variable
  // that is set but empty counts as unset.
  if (const char* configured = std::getenv("BRINDLET_CONFIG"); configured && *configured) return configured;
  const std::string_view built = BRINDLET_SETTINGS_FILE;
  return built.empty() ? dao::SettingsPath() : std::string(built);
}

Reading Read(const std::string& path, gid_t serverGroup) {
  Reading reading;
  reading.path = path;
  if (core::Error err = dao::TryReadLines(path, reading.lines)) {
    // The message is copied into the finding before err is moved into `unreadable`; the other
    // order would read a moved-from error. No section is visited, so this is the only finding.
    reading.findings.push_back({{}, Phase::kBeforeDatabase, Severity::kFatal, "settings file: " + err.Message(), {}});
    reading.unreadable = std::move(err);
    return reading;
  }
  reader(reading, serverGroup).run();
  return reading;
}

}  // namespace settings
