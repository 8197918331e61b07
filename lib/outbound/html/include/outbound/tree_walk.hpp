#pragma once

// A walk over a libxml2 tree in document order without recursion, so that
// deep nesting costs no stack.

#include <libxml/tree.h>

namespace outbound {

// The node after `node` in the tree under `root` (none past its end): the
// first child of `node` when `descend` and it has one, else the next sibling
// of `node` or of its nearest ancestor below `root`. `leaving` is called
// with each element climbed out of on the way.
template <class Leaving>
const xmlNode* NextInTree(const xmlNode* node, const xmlNode* root, bool descend, Leaving&& leaving) {
  if (descend && node->children != nullptr) return node->children;
  while (node != nullptr && node != root && node->next == nullptr) {
    node = node->parent;
    if (node != nullptr && node != root) leaving(node);
  }
  if (node == nullptr || node == root) return nullptr;
  return node->next;
}

inline const xmlNode* NextInTree(const xmlNode* node, const xmlNode* root, bool descend) {
  return NextInTree(node, root, descend, [](const xmlNode*) {});
}

}  // namespace outbound
