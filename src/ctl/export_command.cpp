#include "ctl/export_command.hpp"

#include "ctl/commands.hpp"
#include "ctl/document.hpp"
#include "ctl/store.hpp"
#include "dao/export.hpp"
#include "logging/logging.hpp"

namespace ctl {

namespace {

sql::Awaitable<core::Error> readAll(std::vector<dao::Tag>& tags, std::vector<dao::FriendShipLink>& links) {
  if (core::Error error = co_await dao::AllTags(tags)) co_return error;
  co_return co_await dao::AllFriendLinks(links);
}

}  // namespace

int Export(const Settings& settings) {
  if (!OpenStore(settings)) return kFinding;
  std::vector<dao::Tag> tags;
  std::vector<dao::FriendShipLink> links;
  const core::Error error = sql::RunSync(readAll(tags, links));
  CloseStore();
  if (error) {
    logging::WriteAll(2, "export: the tables cannot be read: " + error.Message() + "\n");
    return kFinding;
  }
  logging::Stdout(DocumentText(MakeDocument(tags, links, core::Instant::Now())));
  return kSuccess;
}

}  // namespace ctl
