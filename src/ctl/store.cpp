/*
 * Opens and closes the shared pool dao::DB. Reasons for failure are gathered first and written to
 * standard error together, so an empty list means the pool is open.
 */
#include "ctl/store.hpp"

#include "logging/logging.hpp"

namespace ctl {

bool OpenStore(const Settings& settings) {
  Findings findings;
  const std::optional<dao::mysqlStruct> mysql = ReadMysql(settings.lines, findings);
  sql::Options options;
  // The result is not looked at because ReadMysql returns a record only after the same conversion
  // succeeded.
  if (mysql) dao::OptionsFrom(*mysql, options);
  if (mysql) {
    if (core::Error error = sql::RunSync(dao::DB.Open(options))) {
      findings.push_back("the database does not answer: " + error.Message() + " (brindletctl check tells more)");
    }
  }
  for (const std::string& finding : findings) logging::WriteAll(2, finding + "\n");
  return findings.empty();
}

void CloseStore() { dao::DB.Close(); }

}  // namespace ctl
