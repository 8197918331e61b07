#pragma once

// Every section of the settings file, read once for the server and for the
// control tool alike: the records, and what is wrong with them.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "dao/init.hpp"
#include "settings/avatars_section.hpp"
#include "settings/feeds_section.hpp"
#include "settings/guard_section.hpp"
#include "settings/links_section.hpp"
#include "settings/mail_texts.hpp"
#include "settings/notify_section.hpp"
#include "settings/public_section.hpp"
#include "settings/server_section.hpp"
#include "core/address_set.hpp"

namespace settings {

// Where start-up meets a finding: before the database is opened, or after.
enum class Phase { kBeforeDatabase, kAfterDatabase };

// What start-up does with it: ends the start (status 2), or writes a warning
// line and goes on.
enum class Severity { kFatal, kWarning };

// One thing wrong with the settings, in both of the texts that report it.
// No value of the file ever appears in either.
struct Finding {
  std::string section;  // the section at fault, without its brackets; empty for the file
  Phase phase = Phase::kBeforeDatabase;
  Severity severity = Severity::kFatal;
  std::string serverText;  // start-up's line; empty: start-up does not report it
  std::string toolText;    // brindletctl check's line; empty: the check does not report it
};

// Every section's record; a feature's section is none without its header.
struct Values {
  dao::mysqlStruct mysql;
  bool mysqlUsable = false;  // complete enough to reach the database with
  dao::adminStruct admin;
  serverStruct server;
  std::optional<core::AddressSet> trustedProxies;  // none when the key is absent
  std::optional<guardStruct> guard;
  std::optional<notifyStruct> notify;
  MailTexts mailTexts;  // the texts of the events that [notify] mails
  std::optional<linksStruct> links;
  std::optional<publicStruct> pages;  // "[public]"
  std::optional<feedsStruct> feeds;
  std::optional<avatarsStruct> avatars;
};

struct Reading {
  std::string path;
  core::Error unreadable;  // the file could not be read: no lines, no records
  std::vector<std::string> lines;
  Values values;
  std::vector<Finding> findings;  // in the order start-up meets them
};

// The settings file to read, for the server and the control tool alike:
// BRINDLET_CONFIG when set and not empty, else the file the build names
// (the package's build: /etc/brindlet/brindlet.ini), else secret.ini at the
// root of the source tree.
std::string SettingsPath();

// Reads the file at `path` once and every section from its lines. The mode
// rule is judged for `serverGroup` in the tool's findings and for the
// process's own group in start-up's.
Reading Read(const std::string& path, gid_t serverGroup);

}  // namespace settings
