#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace feeds {

// HTML (a fragment, as feeds carry it) as plain text: entities decoded,
// markup dropped (scripts and styles with their content), blanks collapsed.
std::string PlainTextOfHtml(std::string_view html);

// Text with every run of blanks (the no-break space included) as one space,
// none at either end, and the other control characters dropped.
std::string CollapsedText(std::string_view text);

// At most `characters` code points of UTF-8 `text`, never cut inside one.
std::string CutToCharacters(std::string_view text, std::size_t characters);

}  // namespace feeds
