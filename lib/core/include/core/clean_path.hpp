#pragma once

#include <string>
#include <string_view>

namespace core {

// Lexical cleaning of a slash-separated path, touching no file system: runs
// of "/" collapse to one, "." elements go, ".." removes the element before it
// (a rooted path stays at "/", a relative one keeps leading ".."), and no
// trailing "/" is left. An empty result is ".".
std::string CleanPath(std::string_view path);

}  // namespace core
