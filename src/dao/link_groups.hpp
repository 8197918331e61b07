#pragma once

// The owner's groups of links and each link's place in them. Every change
// runs in one transaction; positions are written dense from 0.

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "dao/link_group_rows.hpp"
#include "sql/sql.hpp"

namespace dao {

// Every group by position then id.
core::Awaitable<core::Error> QueryAllLinkGroups(std::vector<LinkGroup>& groups);

// Every place by group, position, then link id.
core::Awaitable<core::Error> QueryAllLinkPlaces(std::vector<LinkPlace>& places);

// The same reads on the caller's transaction; with `lock`, FOR UPDATE.
core::Awaitable<core::Error> ReadAllLinkGroups(sql::Tx& tx, bool lock, std::vector<LinkGroup>& groups);
core::Awaitable<core::Error> ReadAllLinkPlaces(sql::Tx& tx, bool lock, std::vector<LinkPlace>& places);

// The id of the group of each name, by the database's comparison of names
// (as the unique name is kept); 0 where none has it.
core::Awaitable<core::Error> FindLinkGroupIDs(sql::Tx& tx, bool lock, const std::vector<std::string>& names,
                                              std::vector<std::int64_t>& ids);

// Single writes on the caller's transaction, for the import, which keeps
// the positions dense itself: a new group (its ID set), a group's
// description, shown and position, a group's position, a link's place
// (made or moved), a link's place removed.
core::Awaitable<core::Error> InsertLinkGroup(sql::Tx& tx, LinkGroup& group);
core::Awaitable<core::Error> UpdateLinkGroup(sql::Tx& tx, const LinkGroup& group);
core::Awaitable<core::Error> SetLinkGroupPosition(sql::Tx& tx, std::int64_t id, std::int64_t position);
core::Awaitable<core::Error> SetLinkPlace(sql::Tx& tx, const LinkPlace& place);
core::Awaitable<core::Error> RemoveLinkPlace(sql::Tx& tx, std::int64_t linkId);

// Creates `group` (ID 0: placed last; on success ID holds the new id) or
// sets the stored group's name, description and shown. NoRecordError when
// no group has the ID, MismatchError when another group has the name.
core::Awaitable<core::Error> SaveLinkGroup(LinkGroup& group);

// Deletes the group; its links become ungrouped and the groups after it
// move up. NoRecordError when no group has the id.
core::Awaitable<core::Error> DeleteLinkGroupByID(std::int64_t id);

// Gives the groups the order of `ids`; MismatchError, and nothing changes,
// unless `ids` holds every stored group exactly once.
core::Awaitable<core::Error> OrderLinkGroups(const std::vector<std::int64_t>& ids);

// Puts the link into the group (0: ungrouped) at `position` (past the end:
// last), the links from there on moving down, those after its old place up.
// NoRecordError when no link or no group has the id.
core::Awaitable<core::Error> PlaceLink(std::int64_t linkId, std::int64_t groupId, std::int64_t position);

// Gives the group's links the order of `ids`; NoRecordError when no group
// has the id, MismatchError (nothing changes) unless `ids` holds each of
// its links exactly once.
core::Awaitable<core::Error> OrderGroupLinks(std::int64_t groupId, const std::vector<std::int64_t>& ids);

}  // namespace dao
