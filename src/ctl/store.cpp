/*
 * Opens and closes the shared pool dao::DB for the tool's commands, gathering the reasons for a
 * failure first and printing them together.
 */
#include "ctl/store.hpp"

#include "logging/logging.hpp"

namespace ctl {

bool OpenStore(const Settings& settings) {
  Findings findings;
  const dao::mysqlStruct* mysql = UsableMysql(settings, findings);
  if (mysql) {
    sql::Options options;
    dao::OptionsFrom(*mysql, options);
    // RunSync waits for the coroutine, so the answer is known on return.
    if (core::Error error = sql::RunSync(dao::DB.Open(options))) {
      findings.push_back("the database does not answer: " + error.Message() + " (brindletctl check tells more)");
    }
  }
  for (const std::string& finding : findings) logging::WriteAll(2, finding + "\n");
  return findings.empty();
}

void CloseStore() { dao::DB.Close(); }

}  // namespace ctl
