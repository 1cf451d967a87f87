#pragma once
// One scripted answer of the loopback tile server: status, headers and body,
// and how the body reaches the client (compressed, delayed, trickled, cut off).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kx {
namespace Tools {

struct ScriptedResponse {
  int status = 200;
  // Sent as written, letter case included (Location, Cache-Control, ETag, ...).
  // A Content-Type given here replaces the default "application/octet-stream".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Serves this many generated filler bytes in place of `body` without
  // holding them in memory (byte i is 'a' + i % 26).
  uint64_t generatedBytes = 0;
  // Answers with the request's own body (a POST echo).
  bool echoRequestBody = false;
  // Sends the body gzip-compressed with "Content-Encoding: gzip".
  bool gzip = false;

  // Sends "Last-Modified"; a request whose If-Modified-Since is not older
  // gets 304 without a body, unless `answerConditions` is false.
  std::optional<std::time_t> lastModified;
  bool answerConditions = true;

  // Waits this long before the status line and headers.
  std::chrono::milliseconds delayBeforeHeaders{0};
  // Sends the body `trickleBytes` at a time, `trickleInterval` apart.
  size_t trickleBytes = 0;
  std::chrono::milliseconds trickleInterval{0};
  // Closes the connection once this many body bytes were sent, although the
  // headers announced the whole length.
  std::optional<uint64_t> closeAfterBytes;

  static ScriptedResponse Ok(std::string body) {
    ScriptedResponse response;
    response.body = std::move(body);
    return response;
  }
  static ScriptedResponse Status(int status) {
    ScriptedResponse response;
    response.status = status;
    return response;
  }
};

}  // namespace Tools
}  // namespace Kx
