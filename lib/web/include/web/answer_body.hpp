#pragma once

// The body of an answer: text of its own, or text shared by many answers
// (rendered once, sent by every connection that answers with it, freed with
// the last one that holds it). The transport sends either without copying.

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace web {

class AnswerBody {
 public:
  AnswerBody() = default;
  AnswerBody(std::string text) : own_(std::move(text)) {}  // NOLINT: a body is its text
  AnswerBody(const char* text) : own_(text) {}             // NOLINT

  // A body that holds `text` with everyone else holding it.
  static AnswerBody Shared(std::shared_ptr<const std::string> text);

  // Makes the text shared: copies of the body then hold the same text.
  void Share();
  // Appending to a shared text first makes a copy of its own.
  AnswerBody& operator+=(std::string_view more);
  void clear();

  std::string_view View() const { return shared_ ? std::string_view(*shared_) : std::string_view(own_); }
  operator std::string_view() const { return View(); }  // NOLINT
  std::size_t size() const { return View().size(); }
  bool empty() const { return View().empty(); }
  std::size_t find(std::string_view part, std::size_t from = 0) const { return View().find(part, from); }
  bool IsShared() const { return shared_ != nullptr; }
  // The text everyone holds; null for a body of its own.
  const std::shared_ptr<const std::string>& SharedText() const { return shared_; }

  friend bool operator==(const AnswerBody& body, std::string_view text) { return body.View() == text; }
  friend std::ostream& operator<<(std::ostream& out, const AnswerBody& body) { return out << body.View(); }

 private:
  std::string own_;
  std::shared_ptr<const std::string> shared_;
};

}  // namespace web
