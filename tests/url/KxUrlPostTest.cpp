#include <gtest/gtest.h>

#include <algorithm>

#include "support/TileServerFixture.h"
#include "url/KxUrl.h"
#include "url/ReadHttpChunkListener.h"
#include "url/WriteHttpChunkListener.h"

using Kx::Tools::ScriptedResponse;

namespace {

class KxUrlPostTest : public Kx::Test::TileServerTest {
 protected:
  void SetUp() override {
    TileServerTest::SetUp();
    ScriptedResponse echo;
    echo.echoRequestBody = true;
    Server().SetRoute("/echo", echo);
  }

  // Large enough for libcurl to send it in several pieces.
  const std::string m_payload = [] {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += static_cast<char>('A' + i % 23);
    return text;
  }();
  const std::vector<char> m_body{m_payload.begin(), m_payload.end()};
};

// Collects the response body; refuses everything when `refuse` is set.
class CollectingListener : public ReadHttpChunkListener {
 public:
  size_t HandleChunk(char* buffer, size_t length) override {
    if (refuse) return 0;
    bytes.append(buffer, length);
    return length;
  }
  std::string bytes;
  bool refuse = false;
};

// Hands out a text in pieces of at most 1000 bytes.
class PieceListener : public WriteHttpChunkListener {
 public:
  explicit PieceListener(std::string text) : m_text(std::move(text)) {}
  size_t HandleChunk(char* buffer, size_t length) override {
    const size_t count = std::min({length, size_t(1000), m_text.size() - m_offset});
    std::copy_n(m_text.data() + m_offset, count, buffer);
    m_offset += count;
    return count;
  }

 private:
  std::string m_text;
  size_t m_offset = 0;
};

// The response's header lines hold its final status line (after a
// "100 Continue" when libcurl asked for one).
bool HoldsResponseHeaders(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return line.rfind("HTTP/1.1 200", 0) == 0; });
}

TEST_F(KxUrlPostTest, VectorBodyToVector) {
  KxUrl handle;
  std::vector<char> response;
  std::vector<std::string> headers = {"X-Velmara-Trace: 42", "Content-Type: application/x-protobuf"};
  ASSERT_EQ(handle.Post(Url("/echo"), m_body, response, headers), KxUrl::OK);
  EXPECT_EQ(std::string(response.begin(), response.end()), m_payload);
  EXPECT_TRUE(HoldsResponseHeaders(headers));
  EXPECT_EQ(std::count(headers.begin(), headers.end(), "X-Velmara-Trace: 42"), 0);

  const auto request = Server().Requests("/echo").at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("X-Velmara-Trace"), "42");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-protobuf");
  EXPECT_EQ(request.Header("Content-Length"), std::to_string(m_payload.size()));
  EXPECT_FALSE(request.HasHeader("Transfer-Encoding"));
}

TEST_F(KxUrlPostTest, VectorBodyToListener) {
  KxUrl handle;
  CollectingListener listener;
  std::vector<std::string> headers = {"X-Velmara-Trace: 7"};
  ASSERT_EQ(handle.Post(Url("/echo"), m_body, listener, headers), KxUrl::OK);
  EXPECT_EQ(listener.bytes, m_payload);
  EXPECT_TRUE(HoldsResponseHeaders(headers));
  EXPECT_EQ(Server().Requests("/echo").at(0).Header("X-Velmara-Trace"), "7");

  // A listener that takes less than it is given ends the transfer.
  CollectingListener refusing;
  refusing.refuse = true;
  EXPECT_EQ(handle.Post(Url("/echo"), m_body, refusing, headers), KxUrl::Unspecified);
}

TEST_F(KxUrlPostTest, ListenerBodyGoesChunked) {
  KxUrl handle;
  PieceListener listener(m_payload);
  std::vector<char> response;
  std::vector<std::string> headers = {"X-Velmara-Trace: 9"};
  ASSERT_EQ(handle.Post(Url("/echo"), listener, response, headers), KxUrl::OK);
  EXPECT_EQ(std::string(response.begin(), response.end()), m_payload);
  EXPECT_TRUE(HoldsResponseHeaders(headers));

  const auto request = Server().Requests("/echo").at(0);
  EXPECT_EQ(request.Header("Transfer-Encoding"), "chunked");
  EXPECT_EQ(request.Header("X-Velmara-Trace"), "9");
  EXPECT_FALSE(request.HasHeader("Content-Length"));
}

TEST_F(KxUrlPostTest, AnEmptyBodyIsPosted) {
  KxUrl handle;
  std::vector<char> response;
  std::vector<std::string> headers;
  ASSERT_EQ(handle.Post(Url("/echo"), std::vector<char>(), response, headers), KxUrl::OK);
  EXPECT_TRUE(response.empty());
  EXPECT_EQ(Server().Requests("/echo").at(0).Header("Content-Length"), "0");
}

}  // namespace
