#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"
#include "web/coro.hpp"
#include "web/exchange.hpp"
#include "web/handler.hpp"
#include "web/message.hpp"

namespace web {

// The state of one request while its chain runs. It lives in the frame of
// the request's own coroutine (Engine::Serve), one per request.
class Context {
 public:
  // The request.
  std::string_view Method() const;
  std::string_view Path() const;      // percent-decoded, without the query
  std::string_view RawQuery() const;  // as sent, without "?"
  std::string_view GetHeader(std::string_view name) const;
  const std::string& Body() const;
  const web::Request& Request() const;
  // Whether the chain running is a route's (not the no-route chain).
  bool RouteMatched() const { return routeMatched_; }

  // The chain. Next runs the rest of the chain; when the chain has run out
  // (or was aborted) and the answer was not sent yet, it sends the answer
  // through the responder, so that a failure to write it reaches the steps
  // still waiting on Next (recovery, access log).
  Awaitable<void> Next();
  void Abort();
  bool IsAborted() const;

  // The response. Writing a status or a body does not abort the chain.
  void Status(int code);
  int StatusCode() const;
  bool Written() const;
  void SetHeader(std::string_view name, std::string_view value);
  std::string_view ResponseHeader(std::string_view name) const;
  void WriteString(std::string_view text);
  void Data(int code, std::string_view contentType, std::string_view body);
  // Marks the response as written with the status held now, body as it is.
  void WriteHeaderNow();
  // Nothing is sent to the client and the connection is closed (the peer is gone).
  void DropConnection();
  // Sends the answer as it stands now, once; changes made afterwards reach
  // nobody. Throws what the responder throws (a failed write). Without a
  // responder (a context built by hand) it does nothing.
  Awaitable<void> SendAnswer();
  bool Sent() const { return sent_; }

  // Renders `value` as compact JSON with "application/json; charset=utf-8"
  // unless a Content-Type was set earlier.
  template <class T>
  void JSON(int code, const T& value) {
    std::string body;
    json::Write(body, value);
    RenderJSONBody(code, std::move(body));
  }
  // Writes an already encoded JSON body, with the JSON content type unless
  // one was set earlier.
  void RenderJSONBody(int code, std::string_view body);
  // The same taking the text over (no copy when nothing was written before).
  void RenderJSONBody(int code, std::string&& body);
  // The same for a body that may be shared with other answers.
  void RenderJSONAnswer(int code, AnswerBody body);

  // The application's own result code for this request (0: none), which an
  // engine's observer reports in place of the HTTP status.
  void SetOutcome(int code) { outcome_ = code; }
  int Outcome() const { return outcome_; }

  // Errors noted for the access log ("Error #01: ...").
  void AddError(std::string text);
  const std::vector<std::string>& Errors() const;

  // Engine side. Reset takes the request and decodes its path; Start sets
  // the chain to run (by Next) and the status preset; with `notFoundBody`
  // an answer that is still unwritten with status 404 when it is sent gets
  // the not-found text.
  void Reset(web::Request request, const HandlersChain* chain, int status);
  bool PathValid() const { return pathValid_; }
  void SetResponder(Responder* responder) { responder_ = responder; }
  void Start(const HandlersChain* chain, int status, bool notFoundBody = false);
  void MarkRouteMatched() { routeMatched_ = true; }
  web::Response TakeResponse();

 private:
  web::Request request_;
  std::string path_;  // decoded
  std::string rawQuery_;
  const HandlersChain* chain_ = nullptr;
  std::size_t index_ = 0;
  bool aborted_ = false;
  bool written_ = false;
  bool sent_ = false;
  bool notFoundBody_ = false;
  bool pathValid_ = true;
  bool routeMatched_ = false;
  Responder* responder_ = nullptr;
  web::Response response_;
  std::vector<std::string> errors_;
  int outcome_ = 0;
};

}  // namespace web
