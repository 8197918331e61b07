/*
 * Sends raw HTTP bytes over real loopback connections to one running engine and checks what comes
 * back. The first test to need the port starts the server and later ones share it, so a test must
 * leave it able to serve the next. A client blocks on its socket and keeps bytes read past one
 * answer for the next read, which lets tests pipeline requests. Where closing matters, a test
 * reads until the connection ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "web/engine.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// One engine on an ephemeral loopback port for the whole suite, on two
// loops; stopped and joined when the process exits.
struct TestServer {
  TestServer() {
    engine.POST("/echo", {Handler([](Context& c) {
                  c.SetHeader("X-Peer", c.Request().remoteAddress);
                  c.Data(200, "application/octet-stream", c.Body());
                })});
    engine.Handle("GET", "/hello", {Handler([](Context& c) { c.WriteString("hello"); })});
    // Port 0 lets the system choose; Listen writes the chosen one to `port`, where clients then
    // connect. The routes are registered before this, so no request can arrive ahead of them.
    const core::Error failure = engine.Listen(loops, "127.0.0.1:0", &port);
    EXPECT_FALSE(failure) << failure.Message();
  }
  // Members are destroyed in reverse order, so the loops go before the engine whose handlers run
  // on them.
  Engine engine{Mode::Test};
  Loops loops{2};
  std::uint16_t port = 0;
};

TestServer& Shared() {
  static TestServer server;
  return server;
}

std::uint16_t ServerPort() { return Shared().port; }

class Client {
 public:
  Client() : socket_(io_) { socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), ServerPort())); }

  void Send(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes.data(), bytes.size())); }

  http::response<http::string_body> Read(bool head = false) {
    http::response_parser<http::string_body> parser;
    // An answer to HEAD states a length but sends no body; without the skip the parser would wait
    // for bytes that never come.
    parser.skip(head);
    parser.body_limit(64 << 20);
    // `buffer_` outlives the call: what arrives beyond this answer is where the next Read begins.
    http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // Everything up to the peer's close, as raw text.
  std::string ReadToClose() {
    // Bytes an earlier Read left over come first, or the text would lack its beginning.
    std::string out(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    buffer_.consume(buffer_.size());
    boost::system::error_code ec;
    char chunk[4096];
    for (;;) {
      const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      out.append(chunk, n);
    }
    return out;
  }

  // Blocks until the connection ends, and is true only if nothing more came before that.
  bool PeerClosed() { return ReadToClose().empty(); }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

// `extra` must be whole header lines, each with its own line break, as the blank line follows it
// directly.
std::string Post(std::string_view body, std::string_view extra = "") {
  return "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra) + "\r\n" + std::string(body);
}

TEST(TransportTest, KeepAliveServesTwoRequestsOnOneConnection) {
  Client client;
  client.Send(Post("one"));
  auto first = client.Read();
  EXPECT_EQ(first.result_int(), 200);
  EXPECT_EQ(first.body(), "one");
  EXPECT_EQ(first[http::field::content_length], "3");
  EXPECT_NE(first[http::field::date], "");
  EXPECT_EQ(first["X-Peer"].substr(0, 10), "127.0.0.1:");
  client.Send(Post("two"));
  auto second = client.Read();
  EXPECT_EQ(second.body(), "two");
  EXPECT_TRUE(second.keep_alive());
}

TEST(TransportTest, PipelinedRequestsAreAnsweredInOrder) {
  Client client;
  client.Send(Post("a") + "GET /hello HTTP/1.1\r\nHost: t\r\n\r\n" + Post("c"));
  EXPECT_EQ(client.Read().body(), "a");
  EXPECT_EQ(client.Read().body(), "hello");
  EXPECT_EQ(client.Read().body(), "c");
}

// A waiting connection reads the first bytes of its next request into a
// small piece of its own before they go to the read buffer: requests below,
// at and past that piece's size, alone or several in one send, arrive whole.
TEST(TransportTest, RequestsOfAnySizeArriveWholeOnAKeptConnection) {
  Client client;
  // Post adds 53 bytes of head to a body with a three-digit size, so the 200-byte body travels as
  // 253 bytes and the 255-byte one as 308.
  const std::size_t sizes[] = {1, 150, 190, 200, 255, 256, 257, 600, 5000, 70000};
  std::string pipelined;
  std::vector<std::string> bodies;
  for (const std::size_t size : sizes) {
    std::string body(size, 'a');
    // Marks every seventh byte with a letter from 'b' to 'x'; the marks repeat only after 161
    // bytes, so lost or shifted pieces show up.
    for (std::size_t i = 0; i < size; i += 7) body[i] = static_cast<char>('b' + i % 23);
    client.Send(Post(body));
    EXPECT_EQ(client.Read().body(), body) << size << " bytes alone";
    pipelined += Post(body);
    bodies.push_back(std::move(body));
  }
  client.Send(pipelined);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    EXPECT_EQ(client.Read().body(), bodies[i]) << sizes[i] << " bytes pipelined";
  }
}

TEST(TransportTest, HeadAnswerHasNoBody) {
  Client client;
  client.Send("HEAD /nowhere HTTP/1.1\r\nHost: t\r\n\r\n");
  auto head = client.Read(true);
  EXPECT_EQ(head.result_int(), 404);
  EXPECT_EQ(head[http::field::content_length], "18");
  // Reusing the connection is the check: body bytes sent after the HEAD answer would be parsed as
  // the start of this one.
  client.Send("GET /hello HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(client.Read().body(), "hello") << "no stray body bytes before the next answer";
}

TEST(TransportTest, Http10AnswersAndCloses) {
  Client client;
  client.Send("GET /hello HTTP/1.0\r\n\r\n");
  const std::string raw = client.ReadToClose();
  EXPECT_EQ(raw.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_NE(raw.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 5), "hello");
}

TEST(TransportTest, ExpectContinueIsAnsweredBeforeTheBody) {
  Client client;
  client.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
  // The body is held back until the 100 arrives, so a server that waited for it first would hang
  // the test.
  EXPECT_EQ(client.Read().result_int(), 100);
  client.Send("body");
  auto answer = client.Read();
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer.body(), "body");
}

TEST(TransportTest, ChunkedRequestBody) {
  Client client;
  client.Send(
      "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
  EXPECT_EQ(client.Read().body(), "hello world");
}

TEST(TransportTest, OversizedHeadIs431) {
  Client client;
  // The head has 41 bytes beside the value: these 1,052,713 bytes are refused, while the 1,048,617
  // of the next test are served.
  client.Send("GET /hello HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(1024 * 1024 + 4096, 'a') + "\r\n\r\n");
  auto answer = client.Read();
  EXPECT_EQ(answer.result_int(), 431);
  EXPECT_FALSE(answer.keep_alive());
}

TEST(TransportTest, HeadJustUnderTheLimitIsServed) {
  Client client;
  client.Send("GET /hello HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(1024 * 1024, 'a') + "\r\n\r\n");
  EXPECT_EQ(client.Read().result_int(), 200);
}

TEST(TransportTest, OversizedBodyIs413) {
  Client client;
  // Only the head is sent, its stated length one byte over the limit, so the refusal cannot depend
  // on receiving a body.
  client.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(Limits().maxBody + 1) + "\r\n\r\n");
  auto answer = client.Read();
  EXPECT_EQ(answer.result_int(), 413);
  EXPECT_TRUE(client.PeerClosed());
}

TEST(TransportTest, BodyAtTheLimitIsServed) {
  Client client;
  const std::string body(Limits().maxBody, 'b');
  client.Send(Post(body));
  EXPECT_EQ(client.Read().body().size(), body.size());
}

TEST(TransportTest, MalformedRequestLineIs400AndCloses) {
  for (const char* bad :
       {"GARBAGE\r\n\r\n", "GET /hello HTTP/9\r\n\r\n", "GET /hello HTTP/1.1\r\nBad Header\r\n\r\n"}) {
    Client client;
    client.Send(bad);
    EXPECT_EQ(client.Read().result_int(), 400) << bad;
    EXPECT_TRUE(client.PeerClosed()) << bad;
  }
}

TEST(TransportTest, ClientGoneMidBodyDisturbsNobody) {
  {
    // The inner scope closes the socket after 9 of the promised 1000 bytes.
    Client quitter;
    quitter.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\nonly part");
  }
  Client client;
  client.Send(Post("after"));
  EXPECT_EQ(client.Read().body(), "after");
}

TEST(TransportTest, ListenFailuresAreReported) {
  Engine engine{Mode::Test};
  Loops& loops = Shared().loops;
  EXPECT_TRUE(engine.Listen(loops, ":notaport"));
  EXPECT_TRUE(engine.Listen(loops, ":70000"));
  // The shared server holds this port, so binding it again must fail; the two calls before fail on
  // the port text, 70000 being above the maximum of 65535.
  const core::Error taken = engine.Listen(loops, "127.0.0.1:" + std::to_string(ServerPort()));
  EXPECT_NE(taken.Message().find("in use"), std::string::npos) << taken.Message();
}

}  // namespace
}  // namespace web
