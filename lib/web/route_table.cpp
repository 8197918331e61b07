/*
 * Keeps handler chains by exact path, one table per method, and beside them the paths that differ
 * from a registered one by a trailing slash.
 */
#include "web/route_table.hpp"

namespace web {

bool RouteTable::Add(std::string path, HandlersChain chain) {
  // Checked first, so a refused duplicate leaves the variants and the earlier chain as they were.
  if (routes_.contains(path)) return false;
  // "/a/" gives the variant "/a"; "/" is left out because it would give an empty path.
  if (path.size() > 1 && path.back() == '/') variants_.insert(path.substr(0, path.size() - 1));
  // Also for a path ending in "/": "/a//" loses one "/" to become "/a/".
  variants_.insert(path + "/");
  routes_.emplace(std::move(path), std::move(chain));
  return true;
}

const HandlersChain* RouteTable::Find(std::string_view path) const {
  const auto it = routes_.find(path);
  return it == routes_.end() ? nullptr : &it->second;
}

bool RouteTable::HasTrailingSlashVariant(std::string_view path) const {
  return variants_.find(path) != variants_.end();
}

RouteTable& MethodTables::ForMethod(std::string_view method) {
  for (auto& [name, table] : tables_) {
    if (name == method) return table;
  }
  return tables_.emplace_back(std::string(method), RouteTable{}).second;
}

const RouteTable* MethodTables::Find(std::string_view method) const {
  for (const auto& [name, table] : tables_) {
    if (name == method) return &table;
  }
  return nullptr;
}

}  // namespace web
