/*
 * Turns the tool's command line into one command and its exit status. Run looks the first word up
 * among the commands without arguments, then hands the rest to the parsers of check, export and
 * import. The commands that need settings read them through one helper, which reports a failure
 * itself, so the callers just return the finding status. Arguments are checked before the settings
 * are read, so a mistyped option gives the usage status even where no settings file exists.
 * Results go to standard output, and remarks and errors to standard error.
 */
#include "ctl/commands.hpp"

#include <unistd.h>

#include <string>

#include "ctl/database_check.hpp"
#include "ctl/export_command.hpp"
#include "ctl/health_command.hpp"
#include "ctl/import_command.hpp"
#include "ctl/migrate_command.hpp"
#include "ctl/settings_check.hpp"
#include "dao/ini_tool.hpp"
#include "logging/logging.hpp"
#include "sql/report.hpp"

namespace ctl {

namespace {

constexpr std::string_view kUsageText =
    "usage: brindletctl COMMAND\n"
    "       brindletctl --help | -h\n"
    "  version   the version of this build\n"
    "  check [--names-database]\n"
    "            the settings file, the database, its tables and the login's privileges (with\n"
    "            --names-database only whether [mysql] names a database: exit status 0 or 1)\n"
    "  migrate   the tables and indexes of the schema file that the database lacks, created\n"
    "            (never altered or dropped)\n"
    "  health    asks the running server's /healthz on its operator's port (admin_listen):\n"
    "            exit status 0 when it answers 200\n"
    "  export [--with-contacts]\n"
    "            the tags and links as one JSON document on standard output (with the\n"
    "            applicants' addresses only when asked)\n"
    "  import [--dry-run] [--from-link-yml] FILE\n"
    "            that document back (or a theme's link list, as shown links): what it holds\n"
    "            added or updated, in one transaction\n"
    "Read on: man brindletctl; docs/operations.md and docs/settings.md (installed under\n"
    "/usr/share/doc/brindlet/docs/)\n";

// Returns the usage status, so that a parser can report the problem and leave in one statement.
int usage(std::string_view problem) {
  logging::WriteAll(2, "brindletctl: " + std::string(problem) + "\n" + std::string(kUsageText));
  return kUsage;
}

// The settings file found and read; its path goes to standard error.
bool readSettings(Settings& settings) {
  const std::string path = settings::SettingsPath();
  logging::WriteAll(2, "settings file: " + path + "\n");
  // On failure the message is already written here; callers must not add their own, only return
  // kFinding.
  if (core::Error error = ReadSettings(path, settings)) {
    logging::WriteAll(2, "settings file: " + error.Message() + ": create it, or name it in BRINDLET_CONFIG\n");
    return false;
  }
  return true;
}

int exportCommand(std::span<const std::string_view> arguments) {
  bool withContacts = false;
  for (const std::string_view argument : arguments) {
    if (argument != "--with-contacts") return usage("export takes only --with-contacts");
    // Giving the option twice is the same as giving it once.
    withContacts = true;
  }
  Settings settings;
  if (!readSettings(settings)) return kFinding;
  return Export(settings, withContacts);
}

// Options and the file may come in any order, since each argument is judged on its own and only
// the file is limited to one.
int importCommand(std::span<const std::string_view> arguments) {
  ImportRequest request;
  bool haveFile = false;
  for (const std::string_view argument : arguments) {
    if (argument == "--dry-run") {
      request.dryRun = true;
    } else if (argument == "--from-link-yml") {
      request.linkYml = true;
    } else if (argument.starts_with("-") || haveFile) {
      // Reached by an unknown option and by a second file: "import a.json b.json" fails at b.json
      // because haveFile is already set. A file whose name begins with a dash has to be given with
      // a path, as "./-name".
      return usage("import takes --dry-run, --from-link-yml and one FILE");
    } else {
      request.file = std::string(argument);
      haveFile = true;
    }
  }
  // Options alone, as in "import --dry-run", end here.
  if (!haveFile) return usage("import needs a FILE");
  Settings settings;
  if (!readSettings(settings)) return kFinding;
  return Import(settings, request);
}

// Where the server of these settings listens, on standard error (standard
// output is for the findings).
void tellAddresses(const Settings& settings) {
  const std::string& admin = settings.values.server.AdminListen;
  logging::WriteAll(2, "the server listens on the service's PORT (:8080 when unset); the operator's console " +
                           (admin.empty() ? std::string("is off (no admin_listen)") : "on " + admin) + "\n");
}

// The settings and the database add to the same list of findings, so one run shows the problems of
// both. A single finding is enough for exit status 1.
int check() {
  Settings settings;
  if (!readSettings(settings)) return kFinding;
  tellAddresses(settings);
  Findings findings;
  CheckSettings(settings, findings);
  // A section counts as on when its header stands in the settings file's lines. The lambda refers
  // to the local settings, so it must not be kept beyond this call.
  const SectionOn sectionOn = [&](std::string_view section) { return dao::ini::HasHeader(settings.lines, section); };
  // Without usable database settings no connection is tried, and the result rests on the settings'
  // findings alone.
  if (settings.values.mysqlUsable) CheckDatabase(settings.values.mysql, sectionOn, findings);
  for (const std::string& finding : findings) logging::Stdout(finding + "\n");
  if (!findings.empty()) return kFinding;
  logging::Stdout("ok: the settings, the database and its tables are ready for the server\n");
  return kSuccess;
}

// Whether the settings name a database, the way the server reads them; for
// the package's scripts, which start the service only then.
int namesDatabase() {
  // Reads directly, not through readSettings, so the path line and the hint to create the file are
  // not printed; the exit status is the whole answer. An empty database name gives 1, any other
  // name gives 0.
  const Settings settings = settings::Read(settings::SettingsPath(), ::getegid());
  return settings.values.mysql.DbName.empty() ? kFinding : kSuccess;
}

int checkCommand(std::span<const std::string_view> arguments) {
  if (arguments.empty()) return check();
  // The option is accepted only as the sole argument; given twice, it falls through to the usage
  // error.
  if (arguments.size() == 1 && arguments.front() == "--names-database") return namesDatabase();
  return usage("check takes only --names-database");
}

// Past the reading of the settings, the exit status is the one that the command itself returns,
// here and in health.
int migrate() {
  Settings settings;
  if (!readSettings(settings)) return kFinding;
  return Migrate(settings);
}

int health() {
  Settings settings;
  if (!readSettings(settings)) return kFinding;
  return Health(settings);
}

int version() {
  logging::Stdout(std::string("brindletctl ") + BRINDLET_VERSION + "\n");
  return kSuccess;
}

int help() {
  logging::Stdout(kUsageText);
  return kSuccess;
}

// The commands that take no arguments.
struct plainCommand {
  std::string_view name;
  int (*run)();
};

// A command added here gets the refusal of extra arguments from Run. The two spellings of help
// share one function, and neither help nor version reads the settings, so they work before a
// settings file exists.
constexpr plainCommand kPlainCommands[] = {
    {"version", version}, {"migrate", migrate}, {"health", health}, {"--help", help}, {"-h", help}};

}  // namespace

int Run(std::span<const std::string_view> arguments) {
  // Standard output carries the commands' results.
  sql::SetReportDescriptor(2);
  // Must stay ahead of front and subspan(1), which are undefined on an empty span.
  if (arguments.empty()) return usage("no command");
  const std::string_view command = arguments.front();
  const auto rest = arguments.subspan(1);
  for (const plainCommand& plain : kPlainCommands) {
    if (command != plain.name) continue;
    // "version x" ends here with the usage status, and the command does not run.
    if (!rest.empty()) return usage(std::string(command) + " takes no arguments");
    return plain.run();
  }
  if (command == "check") return checkCommand(rest);
  if (command == "export") return exportCommand(rest);
  if (command == "import") return importCommand(rest);
  return usage("unknown command");
}

}  // namespace ctl
