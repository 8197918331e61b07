#include "dao/export.hpp"

#include "dao/init.hpp"

namespace dao {

sql::Awaitable<core::Error> AllTags(std::vector<Tag>& tags) {
  tags.clear();
  co_return co_await DB.Select("SELECT * FROM `tags`", {}, tags);
}

sql::Awaitable<core::Error> AllFriendLinks(std::vector<FriendShipLink>& links) {
  links.clear();
  co_return co_await DB.Select("SELECT * FROM `friendship`", {}, links);
}

}  // namespace dao
