/*
 * Reads the [links] section of the settings file, checks its ranges, and checks at startup that
 * the tables of that section exist. LinksSettingsProblem gives the first problem as text, which
 * LoadLinksSettings passes to ini::Fail. HasLinkChecksTable asks the database, and
 * RequireLinkChecksTable waits for its answer.
 */
#include "dao/links_settings.hpp"

#include <string_view>
#include <vector>

#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "dao/stored_schema.hpp"
#include "logging/logging.hpp"
#include "web/client_address.hpp"

namespace dao {

namespace {

// An absolute http or https address with a host.
bool isSiteAddress(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (url.starts_with(scheme)) {
      const std::string_view rest = url.substr(scheme.size());
      return !rest.empty() && rest.front() != '/' && rest.front() != ':';
    }
  }
  return false;
}

}  // namespace

std::string LinksSettingsProblem(const linksStruct& settings) {
  if (settings.CheckHours < 1) return "check_hours must be at least 1";
  // An empty site_url is accepted, so the setting may be left out.
  if (!settings.SiteUrl.empty() && !isSiteAddress(settings.SiteUrl))
    return "site_url must be an http:// or https:// address";
  if (settings.CheckConcurrency < 1) return "check_concurrency must be at least 1";
  if (settings.HideAfterFailures < 0) return "hide_after_failures must not be negative";
  if (settings.AllowPrivate != 0 && settings.AllowPrivate != 1) return "links_allow_private must be 0 or 1";
  // The parsed set is thrown away; only whether parsing succeeds matters here.
  web::AddressSet exempt;
  if (!web::AddressSet::Parse(settings.PrivateExempt, exempt)) return "links_private_exempt has a malformed entry";
  if (settings.CheckPeriod < 1) return "check_period must be at least 1";
  return {};
}

std::optional<linksStruct> LoadLinksSettings() {
  linksStruct settings;
  if (!LoadIfPresent(kSettingsFile, "links", settings)) return std::nullopt;
  if (const std::string problem = LinksSettingsProblem(settings); !problem.empty()) {
    ini::Fail("settings file: [links] " + problem);
  }
  return settings;
}

sql::Awaitable<core::Error> HasLinkChecksTable(bool& present) {
  const std::vector<std::string_view> tables = TableNamesOf("links");
  std::vector<std::string_view> missing;
  core::Error err = co_await MissingTables(DB, tables, missing);
  // After an error `missing` proves nothing, so an empty list counts as present only when the
  // query succeeded.
  present = !err && missing.empty();
  co_return err;
}

void RequireLinkChecksTable() {
  bool present = false;
  // An error here means no answer, not a missing table, so the start goes on.
  if (sql::RunSync(HasLinkChecksTable(present))) {
    logging::Print("[links]: the database did not answer; the link checker tries again later");
    return;
  }
  if (!present) ini::Fail("[links] needs the table link_checks, which the database lacks: apply db/schema.sql again");
}

}  // namespace dao
