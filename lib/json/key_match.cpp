#include "json/key_match.hpp"

namespace json {
namespace {

constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
constexpr std::string_view kLongS = "\xC5\xBF";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool KeyFoldEquals(std::string_view documentKey, std::string_view fieldKey) {
  std::size_t at = 0;
  for (const char want : fieldKey) {
    if (at == documentKey.size()) return false;
    const char got = documentKey[at];
    if (static_cast<unsigned char>(got) < 0x80) {
      if (Lower(got) != Lower(want)) return false;
      ++at;
    } else if (Lower(want) == 'k' && documentKey.substr(at, kKelvinSign.size()) == kKelvinSign) {
      at += kKelvinSign.size();
    } else if (Lower(want) == 's' && documentKey.substr(at, kLongS.size()) == kLongS) {
      at += kLongS.size();
    } else {
      return false;
    }
  }
  return at == documentKey.size();
}

}  // namespace json
