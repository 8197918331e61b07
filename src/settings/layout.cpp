#include "settings/layout.hpp"

#include <algorithm>
#include <string_view>

#include "dao/ini_tool.hpp"
#include "settings/settings.hpp"

namespace settings {

namespace {

template <core::Described S>
std::vector<std::string_view> keysOf() {
  std::vector<std::string_view> keys;
  core::ForEachField<S>([&](const auto& field) { keys.push_back(field.key); });
  return keys;
}

struct sectionKeys {
  std::string_view name;
  std::vector<std::string_view> keys;
};

// Every section the server reads. A feature's section goes here with it.
const std::vector<sectionKeys>& knownSections() {
  static const std::vector<sectionKeys> sections{
      {"mysql", keysOf<dao::mysqlStruct>()}, {"admin", keysOf<dao::adminStruct>()}, {"server", keysOf<serverStruct>()},
      {"guard", keysOf<guardStruct>()},      {"links", keysOf<linksStruct>()},      {"notify", keysOf<notifyStruct>()},
      {"public", keysOf<publicStruct>()},
  };
  return sections;
}

const sectionKeys* sectionNamed(std::string_view name) {
  for (const sectionKeys& section : knownSections()) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

std::string keyName(std::string_view key) {
  const bool plain = !key.empty() && key.size() <= 40 && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  return plain ? "key " + std::string(key) : "such key";
}

}  // namespace

std::vector<std::string> LayoutFindings(const std::vector<std::string>& lines) {
  std::vector<std::string> findings;
  const sectionKeys* current = nullptr;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    const std::string_view text = dao::ini::LineText(lines[i]);
    if (text.empty()) continue;
    if (text.front() == '[') {
      const bool header = text.size() > 2 && text.back() == ']';
      current = header ? sectionNamed(text.substr(1, text.size() - 2)) : nullptr;
      inSection = true;
      if (!current) findings.push_back(where + "an unknown section header: remove it or correct its name");
      continue;
    }
    std::string_view key;
    std::string_view value;
    if (!dao::ini::SplitPair(text, key, value)) {
      findings.push_back(where + "not one key=value pair (the server refuses the file): correct it");
    } else if (!inSection) {
      findings.push_back(where + "a key before any section header: move it into its section");
    } else if (current && std::find(current->keys.begin(), current->keys.end(), key) == current->keys.end()) {
      findings.push_back(where + "[" + std::string(current->name) + "] has no " + keyName(key) +
                         ": remove it or correct its name");
    }
  }
  return findings;
}

}  // namespace settings
