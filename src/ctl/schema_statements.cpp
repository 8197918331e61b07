/*
 * Turns the text of a schema file into statements that are ready to send, or refuses it with a
 * line number. The splitter walks the text once and gathers, for each statement, its tokens and
 * its text without comments. ParseSchema then matches the tokens against the two accepted forms
 * through classify and passes the text on. The tokens serve the checks alone; what the server gets
 * is the source text, quotes included.
 */
#include "ctl/schema_statements.hpp"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "core/ascii_case.hpp"
#include "core/trim.hpp"

namespace ctl {

namespace {

// A word and a quoted name are kept apart so that a name in backticks is never taken for a
// keyword. A mark is one byte of punctuation.
struct token {
  enum class Kind { kWord, kQuotedName, kQuotedText, kMark };
  Kind kind;
  std::string text;  // a quoted name without its backticks
};

struct rawStatement {
  std::size_t line = 0;  // of its first token
  std::vector<token> tokens;
  std::string text;
};

core::Error refusal(std::size_t line, std::string_view why) {
  return core::Error(fmt::format("line {}: {}", line, why));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Bytes from 0x80 up count as word bytes, so a UTF-8 name stays in one token.
bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// As in MySQL, "--" opens a comment when a blank or the end follows: in 5--3 it does not. `rest`
// must not be empty.
bool startsComment(std::string_view rest) {
  if (rest.front() == '#') return true;
  return rest.starts_with("--") && (rest.size() == 2 || isBlank(rest[2]));
}

// The index of the quote that closes the one at `open` (a doubled quote
// stays inside), or npos.
std::size_t closingQuote(std::string_view text, std::size_t open) {
  // In 'it''s' the quotes at 3 and 4 are a pair and are skipped together, and the one at 6 closes.
  const char quote = text[open];
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

class splitter {
 public:
  explicit splitter(std::string_view text) : text_(text) {}

  core::Error Split(std::vector<rawStatement>& statements) {
    while (at_ < text_.size()) {
      if (core::Error error = step(statements)) return error;
    }
    // The last statement may end without a ";".
    finish(statements);
    return {};
  }

 private:
  // Consumes one token, comment, blank or ";" at at_. Every path without an error moves at_
  // forward, which is what ends the loop in Split.
  core::Error step(std::vector<rawStatement>& statements) {
    const std::string_view rest = text_.substr(at_);
    const char c = rest.front();
    if (startsComment(rest)) {
      // Stops at the newline rather than after it, so the next step counts the line; a comment on
      // the last line runs to the end of the text.
      at_ += std::min(rest.find('\n'), rest.size());
      // The space keeps the words on both sides of a comment apart.
      current_.text += ' ';
      return {};
    }
    if (rest.starts_with("/*")) return refusal(line_, "a /* comment */, whose text the server may run");
    if (c == '\'' || c == '"' || c == '`') return quoted();
    if (c == ';') {
      ++at_;
      finish(statements);
      return {};
    }
    if (isWordByte(c)) {
      std::size_t end = 0;
      while (end < rest.size() && isWordByte(rest[end])) ++end;
      add(token::Kind::kWord, rest.substr(0, end), rest.substr(0, end));
      return {};
    }
    if (!isBlank(c)) {
      add(token::Kind::kMark, rest.substr(0, 1), rest.substr(0, 1));
      return {};
    }
    if (c == '\n') ++line_;
    current_.text += c;
    ++at_;
    return {};
  }

  core::Error quoted() {
    const std::size_t close = closingQuote(text_, at_);
    if (close == std::string_view::npos) return refusal(line_, "a quote that is never closed");
    const std::string_view source = text_.substr(at_, close + 1 - at_);
    const char quote = source.front();
    std::string inner(source.substr(1, source.size() - 2));
    // Whether a backslash escapes depends on the server's SQL mode.
    if (quote != '`' && inner.find('\\') != std::string::npos) {
      return refusal(line_, "a backslash in a quoted text");
    }
    const std::string doubled(2, quote);
    // Each pair shrinks to one quote, and the search goes on after it, so four quotes in a row
    // become two and not one.
    for (std::size_t at = 0; (at = inner.find(doubled, at)) != std::string::npos;) inner.erase(at++, 1);
    // A quoted text may span lines; line_ moves past them, while a statement that opens with the
    // quote is reported at the line where the quote began.
    const std::size_t firstLine = line_;
    line_ += static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n'));
    add(quote == '`' ? token::Kind::kQuotedName : token::Kind::kQuotedText, inner, source, firstLine);
    return {};
  }

  void add(token::Kind kind, std::string_view value, std::string_view source, std::size_t line = 0) {
    // The first token sets the statement's line; a `line` of 0 stands for the current one.
    if (current_.tokens.empty()) current_.line = line != 0 ? line : line_;
    current_.tokens.push_back({kind, std::string(value)});
    current_.text += source;
    at_ += source.size();
  }

  // Drops a statement without tokens, such as a stray ";" or a lone comment, and starts afresh in
  // either case, so that blanks and comments do not leak into the next one.
  void finish(std::vector<rawStatement>& statements) {
    if (!current_.tokens.empty()) {
      current_.text = std::string(core::Trim(current_.text, " \t\n\r\f\v"));
      statements.push_back(std::move(current_));
    }
    current_ = rawStatement{};
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  rawStatement current_;
};

bool isWord(const token& t, std::string_view word) {
  return t.kind == token::Kind::kWord && core::EqualFold(t.text, word);
}

bool isName(const token& t) { return t.kind == token::Kind::kWord || t.kind == token::Kind::kQuotedName; }

// The kind is tested first, because a quoted token may be empty and has no front.
bool isMark(const token& t, char mark) { return t.kind == token::Kind::kMark && t.text.front() == mark; }

bool startsWith(const std::vector<token>& tokens, std::initializer_list<std::string_view> words) {
  if (tokens.size() < words.size()) return false;
  std::size_t i = 0;
  for (std::string_view word : words) {
    if (!isWord(tokens[i++], word)) return false;
  }
  return true;
}

// CREATE TABLE IF NOT EXISTS name ( ... and CREATE INDEX IF NOT EXISTS name
// ON table ( ...: a name of another database, a table made LIKE another or
// from a SELECT is none of these.
bool classify(const std::vector<token>& t, SchemaStatement& statement) {
  // The size test comes before t[5] and t[6] are read. A name such as db.posts fails here: its
  // third-from-last token is irrelevant, but t[6] is the "." and not "(".
  if (startsWith(t, {"CREATE", "TABLE", "IF", "NOT", "EXISTS"}) && t.size() > 6 && isName(t[5]) && isMark(t[6], '(')) {
    statement.creates = SchemaStatement::Creates::kTable;
    statement.name = statement.table = t[5].text;
    return true;
  }
  if (startsWith(t, {"CREATE", "INDEX", "IF", "NOT", "EXISTS"}) && t.size() > 8 && isName(t[5]) && isWord(t[6], "ON") &&
      isName(t[7]) && isMark(t[8], '(')) {
    statement.creates = SchemaStatement::Creates::kIndex;
    statement.name = t[5].text;
    statement.table = t[7].text;
    return true;
  }
  return false;
}

}  // namespace

// An error from the splitter leaves `statements` as it was, while a later one leaves those before
// the refused statement in it, so the list counts only on success.
core::Error ParseSchema(std::string_view text, std::vector<SchemaStatement>& statements) {
  std::vector<rawStatement> raws;
  if (core::Error error = splitter(text).Split(raws)) return error;
  statements.clear();
  for (rawStatement& raw : raws) {
    SchemaStatement statement;
    if (!classify(raw.tokens, statement)) {
      return refusal(raw.line, "not a CREATE TABLE IF NOT EXISTS or CREATE INDEX IF NOT EXISTS of this database");
    }
    // Looks at unquoted words anywhere in the statement, so a column named select passes when it
    // is in backticks.
    const auto select = [](const token& t) { return isWord(t, "SELECT"); };
    if (std::any_of(raw.tokens.begin(), raw.tokens.end(), select)) {
      return refusal(raw.line, "a table made from a SELECT");
    }
    statement.text = std::move(raw.text);
    statements.push_back(std::move(statement));
  }
  return {};
}

}  // namespace ctl
