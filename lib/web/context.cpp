#include "web/context.hpp"

#include "web/path.hpp"

namespace web {

namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
constexpr std::string_view kJsonType = "application/json; charset=utf-8";

}  // namespace

std::string_view Context::Method() const { return request_.method; }
std::string_view Context::Path() const { return path_; }
std::string_view Context::RawQuery() const { return rawQuery_; }
std::string_view Context::GetHeader(std::string_view name) const { return FindHeader(request_.headers, name); }
const std::string& Context::Body() const { return request_.body; }
const web::Request& Context::Request() const { return request_; }

Awaitable<void> Context::Next() {
  if (chain_ == nullptr) co_return;
  // Nested Next calls share index_, which moves on before the handler runs, so a handler that
  // awaits Next continues with its successor. With three handlers, if the second awaits Next, the
  // inner loop runs the third and leaves index_ at 3; the outer loop then finds nothing left.
  while (!aborted_ && index_ < chain_->size()) {
    const Handler& handler = (*chain_)[index_++];
    if (handler.IsAsync()) {
      co_await handler.RunAsync(*this);
    } else {
      handler.RunPlain(*this);
    }
  }
  if (!sent_) co_await SendAnswer();
}

Awaitable<void> Context::SendAnswer() {
  if (sent_ || responder_ == nullptr) co_return;
  sent_ = true;
  // What the access log and the observers see is what went out.
  response_.status = co_await responder_->Send(TakeResponse());
}

void Context::Abort() { aborted_ = true; }
bool Context::IsAborted() const { return aborted_; }

void Context::Status(int code) { response_.status = code; }
int Context::StatusCode() const { return response_.status; }
bool Context::Written() const { return written_; }

void Context::SetHeader(std::string_view name, std::string_view value) {
  // Replaces the first field of that name and keeps the spelling it was added with; a new name
  // goes to the end.
  for (auto& [key, current] : response_.headers) {
    if (EqualFold(key, name)) {
      current = value;
      return;
    }
  }
  response_.headers.emplace_back(std::string(name), std::string(value));
}

std::string_view Context::ResponseHeader(std::string_view name) const { return FindHeader(response_.headers, name); }

void Context::WriteString(std::string_view text) {
  written_ = true;
  response_.body += text;
}

void Context::Data(int code, std::string_view contentType, std::string_view body) {
  Status(code);
  SetHeader("Content-Type", contentType);
  written_ = true;
  response_.body += body;
}

void Context::WriteHeaderNow() { written_ = true; }

void Context::DropConnection() {
  response_.dropConnection = true;
  response_.closeConnection = true;
}

void Context::RenderJSONBody(int code, std::string_view body) {
  Status(code);
  if (ResponseHeader("Content-Type").empty()) SetHeader("Content-Type", kJsonType);
  written_ = true;
  response_.body += body;
}

void Context::RenderJSONBody(int code, std::string&& body) { RenderJSONAnswer(code, AnswerBody(std::move(body))); }

void Context::RenderJSONAnswer(int code, AnswerBody body) {
  if (!response_.body.empty()) {
    RenderJSONBody(code, body.View());
    return;
  }
  RenderJSONBody(code, std::string_view());
  response_.body = std::move(body);
}

void Context::AddError(std::string text) { errors_.push_back(std::move(text)); }
const std::vector<std::string>& Context::Errors() const { return errors_; }

void Context::Reset(web::Request request, const HandlersChain* chain, int status) {
  request_ = std::move(request);
  pathValid_ = SplitTarget(request_.target, path_, rawQuery_);
  response_.headers.clear();
  response_.body.clear();
  response_.closeConnection = false;
  response_.dropConnection = false;
  errors_.clear();
  outcome_ = 0;
  routeMatched_ = false;
  Start(chain, status);
}

// Leaves headers, body and errors as they are; only Reset clears those.
void Context::Start(const HandlersChain* chain, int status, bool notFoundBody) {
  chain_ = chain;
  index_ = 0;
  aborted_ = false;
  written_ = false;
  sent_ = false;
  notFoundBody_ = notFoundBody;
  response_.status = status;
}

web::Response Context::TakeResponse() {
  // Judged when the answer is taken, not when the chain starts: a handler that changed the status
  // or called WriteHeaderNow gets no default text.
  if (notFoundBody_ && !written_ && response_.status == 404) {
    SetHeader("Content-Type", "text/plain");
    WriteString("404 page not found");
  }
  web::Response out;
  // The status is copied and stays in response_, so StatusCode still answers after the sending.
  out.status = response_.status;
  out.closeConnection = response_.closeConnection;
  out.dropConnection = response_.dropConnection;
  out.headers = std::move(response_.headers);
  if (written_) {
    out.body = std::move(response_.body);
    if (!out.body.empty() && FindHeader(out.headers, "Content-Type").empty()) {
      out.headers.emplace_back("Content-Type", kPlainText);
    }
  }
  response_.headers.clear();
  response_.body.clear();
  // The request stays: the access log and recovery read it after the answer
  // is out. It goes with the context, at the end of the request's frame.
  return out;
}

}  // namespace web
