#pragma once

#include <string>
#include <string_view>

namespace core {

// Appends `text` as the value of an XML attribute in double quotes (text
// content takes it as well): markup escaped, blanks kept as references (so
// that attribute normalisation keeps them), what XML cannot carry and bytes
// that are not UTF-8 written as U+FFFD.
void AppendXmlAttribute(std::string& out, std::string_view text);

}  // namespace core
