#include "server/post_list.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace server {

namespace {

bool newerFirst(const dao::ShownPostRow& a, const dao::ShownPostRow& b) {
  return std::tie(b.PublishedAt, a.LinkID, a.Url) < std::tie(a.PublishedAt, b.LinkID, b.Url);
}

}  // namespace

std::vector<dao::ShownPostRow> CappedPosts(std::vector<dao::ShownPostRow> rows, std::size_t cap) {
  std::sort(rows.begin(), rows.end(), newerFirst);
  if (rows.size() <= cap) return rows;
  std::vector<dao::ShownPostRow> kept;
  std::vector<dao::ShownPostRow> others;
  std::set<std::int64_t> linksSeen;
  for (dao::ShownPostRow& row : rows) {
    if (linksSeen.insert(row.LinkID).second && kept.size() < cap) {
      kept.push_back(std::move(row));
    } else {
      others.push_back(std::move(row));
    }
  }
  for (dao::ShownPostRow& row : others) {
    if (kept.size() >= cap) break;
    kept.push_back(std::move(row));
  }
  std::sort(kept.begin(), kept.end(), newerFirst);
  return kept;
}

}  // namespace server
