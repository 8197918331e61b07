/*
 * Reduces HTML or raw text to clean plain text and cuts it to length. PlainTextOfHtml parses with
 * libxml2, appendText gathers the text of the tree with spare blanks around block elements, and
 * CollapsedText then merges those blanks. CutToCharacters works alone; like CollapsedText it steps
 * through UTF-8 one code point at a time.
 */
#include "feeds/plain_text.hpp"

#include <libxml/HTMLparser.h>

#include <climits>

#include "core/utf8_text.hpp"
#include "feeds/xml_setup.hpp"
#include "outbound/tree_walk.hpp"

namespace feeds {

namespace {

// 0xA0 is the no-break space, what "&nbsp;" decodes to.
bool isBlank(char32_t code) { return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == 0xA0; }

bool nameIs(const xmlNode* node, const char* name) { return xmlStrcasecmp(node->name, BAD_CAST name) == 0; }

// Elements whose text runs on with its neighbours'; every other element
// stands apart from them by a blank.
bool isInline(const xmlNode* node) {
  // "br" and "p" are absent on purpose of the blank: "one<br>two" gives "one two", while
  // "<b>a</b>b" gives "ab".
  static constexpr const char* kInline[] = {"a",    "abbr",   "b",   "bdi", "bdo",  "cite", "code", "data", "dfn",
                                            "em",   "font",   "i",   "kbd", "mark", "q",    "s",    "samp", "small",
                                            "span", "strong", "sub", "sup", "time", "u",    "var",  "wbr"};
  for (const char* name : kInline) {
    if (nameIs(node, name)) return true;
  }
  return false;
}

bool isHidden(const xmlNode* node) {
  return nameIs(node, "script") || nameIs(node, "style") || nameIs(node, "template");
}

// The text of the tree under `root`.
void appendText(const xmlNode* root, std::string& out) {
  const auto standApart = [&out](const xmlNode* element) {
    if (!isInline(element)) out += ' ';
  };
  // A loop instead of recursion here; nodes such as comments match neither branch and add nothing.
  for (const xmlNode* node = root; node != nullptr;) {
    bool descend = false;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      if (node->content != nullptr) out += reinterpret_cast<const char*>(node->content);
    } else if (node->type == XML_ELEMENT_NODE && !isHidden(node)) {
      standApart(node);
      descend = true;
    }
    node = outbound::NextInTree(node, root, descend, standApart);
  }
}

}  // namespace

std::string PlainTextOfHtml(std::string_view html) {
  // Without "<" or "&" there is no markup or entity to decode, so the parser is skipped.
  if (html.find_first_of("<&") == std::string_view::npos) return CollapsedText(html);
  if (html.size() > INT_MAX) return {};
  PrepareXmlThread();
  constexpr int kOptions =
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOIMPLIED;
  // A fragment wrapped in one element, so that text before any markup is kept.
  const std::string wrapped = "<div>" + std::string(html) + "</div>";
  // The encoding is passed explicitly, so libxml2 need not guess it from the fragment.
  htmlDocPtr doc = htmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), nullptr, "UTF-8", kOptions);
  if (doc == nullptr) return {};
  std::string text;
  // The document can have several top-level nodes, so each is walked as a root of its own.
  for (const xmlNode* child = doc->children; child != nullptr; child = child->next) appendText(child, text);
  xmlFreeDoc(doc);
  return CollapsedText(text);
}

std::string CollapsedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A blank is only remembered, and written before the next character kept. That drops blanks at
  // both ends: "  a \n b " becomes "a b".
  bool blank = false;
  while (!text.empty()) {
    const core::Utf8Rune rune = core::DecodeUtf8(text);
    // Malformed input decodes with length 0; stepping one byte keeps the loop moving.
    const std::size_t length = rune.length == 0 ? 1 : rune.length;
    if (rune.length == 0) {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += core::kReplacementCharacter;
    } else if (isBlank(rune.code)) {
      // Control characters match no branch and leave this flag alone, so they vanish without
      // parting their neighbours.
      blank = true;
    } else if (rune.code >= 0x20 && rune.code != 0x7F) {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

// Counts code points but cuts at a byte offset: "héllo" cut to 2 keeps the three bytes of "hé". A
// malformed byte counts as one character and is kept as it is.
std::string CutToCharacters(std::string_view text, std::size_t characters) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < text.size() && count < characters; ++count) {
    const core::Utf8Rune rune = core::DecodeUtf8(text.substr(end));
    end += rune.length == 0 ? 1 : rune.length;
  }
  return std::string(text.substr(0, end));
}

}  // namespace feeds
