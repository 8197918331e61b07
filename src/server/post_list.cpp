/*
 * Caps a list of posts so that one busy link cannot crowd out the rest: sort, split each link's
 * newest post from its others, fill up to the cap, then sort again.
 */
#include "server/post_list.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace server {

namespace {

// By date, then by link; a link's posts of one date the later stored first.
bool newerFirst(const dao::PostOrderRow& a, const dao::PostOrderRow& b) {
  return std::tie(b.PublishedAt, a.LinkID, b.ID) < std::tie(a.PublishedAt, b.LinkID, a.ID);
}

}  // namespace

std::vector<dao::PostOrderRow> CappedPosts(std::vector<dao::PostOrderRow> rows, std::size_t cap) {
  std::sort(rows.begin(), rows.end(), newerFirst);
  if (rows.size() <= cap) return rows;
  std::vector<dao::PostOrderRow> kept;
  std::vector<dao::PostOrderRow> others;
  std::set<std::int64_t> linksSeen;
  for (dao::PostOrderRow& row : rows) {
    // With cap 3, link 1 dated 9, 8, 7 and link 2 dated 5, kept gets 9 and 5, then 8 from others;
    // the last sort gives 9, 8, 5.
    if (linksSeen.insert(row.LinkID).second && kept.size() < cap) {
      kept.push_back(std::move(row));
    } else {
      others.push_back(std::move(row));
    }
  }
  for (dao::PostOrderRow& row : others) {
    if (kept.size() >= cap) break;
    kept.push_back(std::move(row));
  }
  std::sort(kept.begin(), kept.end(), newerFirst);
  return kept;
}

}  // namespace server
