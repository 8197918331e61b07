#pragma once

// The groups' part of an import's plan: each of the entries' groups added or
// matched with the stored group of its name, the groups' new order, and the
// new places of the links the entries put somewhere, with the links that
// move along, positions dense from 0.

#include <cstddef>
#include <string>
#include <vector>

#include "ctl/import_entries.hpp"
#include "ctl/import_plan.hpp"
#include "message/export.hpp"

namespace ctl {

// A link entry that says where its link goes.
struct DirectedLink {
  std::size_t entry = 0;  // its index among the link entries
  RowRef link;            // the stored link it is matched with, or the link it adds
  EntryPlace place;
};

// Fills the plan's groups, groupPositions and movedGroups (one line of
// `lines` per group that changes, counting the others as unchanged), then
// its places and unplaced, marking each entry whose link's place changes
// with kPlaceValue (an entry that changed nothing else becomes an update).
void PlanGroups(const std::vector<message::GroupEntry>& groups, const StoredGroups& stored,
                std::vector<DirectedLink> directed, ImportPlan& plan, std::vector<std::string>& lines);

}  // namespace ctl
