#include "web/answer_body.hpp"

namespace web {

AnswerBody AnswerBody::Shared(std::shared_ptr<const std::string> text) {
  AnswerBody body;
  body.shared_ = std::move(text);
  return body;
}

void AnswerBody::Share() {
  if (shared_) return;
  shared_ = std::make_shared<const std::string>(std::move(own_));
  own_.clear();
}

AnswerBody& AnswerBody::operator+=(std::string_view more) {
  if (shared_) {
    own_.assign(*shared_);
    shared_.reset();
  }
  own_ += more;
  return *this;
}

void AnswerBody::clear() {
  own_.clear();
  shared_.reset();
}

}  // namespace web
