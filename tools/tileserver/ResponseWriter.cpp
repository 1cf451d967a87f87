/*
 * Fills in the library's response from a script: the delay first, then headers, the 304 check, the
 * choice of body, gzip, and last a provider that hands out the body piece by piece. The provider
 * runs after Write has returned, so what it needs is copied or held by shared pointers.
 */
#include "tileserver/ResponseWriter.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tileserver/Gzip.h"
#include "tileserver/HttpDate.h"

namespace Kx {
namespace Tools {

namespace {

const size_t kPieceBytes = 64 * 1024;

// The bytes of a body: a held string, or generated filler.
struct BodySource {
  std::string bytes;
  uint64_t generated = 0;
  bool isGenerated = false;

  uint64_t Size() const { return isGenerated ? generated : bytes.size(); }
  // Fills `out` with the bytes from `offset`.
  void Read(uint64_t offset, size_t count, std::string& out) const {
    if (!isGenerated) {
      out.assign(bytes, offset, count);
      return;
    }
    out.resize(count);
    // A byte depends on its position alone, so a range matches the same part of the whole: offset
    // 27 gives 'b', as 27 % 26 is 1.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>('a' + (offset + i) % 26);
  }
};

// Removes every Content-Type from the list, since the type goes to the library along with the
// body; the last one found wins.
std::string TakeContentType(std::vector<std::pair<std::string, std::string>>& headers) {
  std::string type = "application/octet-stream";
  for (auto it = headers.begin(); it != headers.end();) {
    if (strcasecmp(it->first.c_str(), "Content-Type") == 0) {
      type = it->second;
      it = headers.erase(it);
    } else {
      ++it;
    }
  }
  return type;
}

bool NotModifiedSince(const ScriptedResponse& script, const RecordedRequest& record) {
  if (!script.lastModified || !script.answerConditions || !record.HasHeader("If-Modified-Since")) return false;
  const auto since = ParseHttpDate(record.Header("If-Modified-Since"));
  // A date that does not parse gives the full answer. Equal times count as unmodified: 100 against
  // 100 is a 304, 101 against 100 is not.
  return since && *script.lastModified <= *since;
}

}  // namespace

void ResponseWriter::Write(const ScriptedResponse& script, const RecordedRequest& record,
                           const httplib::Request& request, httplib::Response& response) const {
  if (script.delayBeforeHeaders.count() > 0 && !m_pause(script.delayBeforeHeaders)) {
    response.status = 503;
    return;
  }
  auto headers = script.headers;
  const std::string contentType = TakeContentType(headers);
  for (const auto& [name, value] : headers) response.headers.emplace(name, value);
  if (script.lastModified) response.headers.emplace("Last-Modified", FormatHttpDate(*script.lastModified));

  if (NotModifiedSince(script, record)) {
    response.status = 304;
    return;
  }
  // The HTTP library cuts the body to the asked range; the status says so.
  response.status = script.status == 200 && !request.ranges.empty() ? 206 : script.status;

  auto body = std::make_shared<BodySource>();
  if (script.echoRequestBody) {
    body->bytes = record.body;
  } else if (script.generatedBytes > 0) {
    body->generated = script.generatedBytes;
    body->isGenerated = true;
  } else {
    body->bytes = script.body;
  }
  if (script.gzip) {
    std::string plain;
    // Gzip takes the whole text at once, so generated filler is held in memory here; ranges and
    // cut-offs then count compressed bytes.
    body->Read(0, static_cast<size_t>(body->Size()), plain);
    body->bytes = Gzip(plain);
    body->isGenerated = false;
    response.headers.emplace("Content-Encoding", "gzip");
  }
  if (body->Size() == 0) {
    response.set_content("", contentType);
    return;
  }

  // Always through a provider of known length: the server then neither
  // compresses on its own nor buffers the body, and honours byte ranges.
  const size_t pieceBytes = script.trickleBytes > 0 ? script.trickleBytes : kPieceBytes;
  const auto interval = script.trickleBytes > 0 ? script.trickleInterval : std::chrono::milliseconds(0);
  const auto closeAfter = script.closeAfterBytes;
  auto sent = std::make_shared<uint64_t>(0);
  // Copied because the ResponseWriter may be gone when the provider runs: TileServer makes a
  // temporary one for each answer.
  const Pause pause = m_pause;
  response.set_content_provider(
      static_cast<size_t>(body->Size()), contentType,
      [body, pieceBytes, interval, closeAfter, sent, pause](size_t offset, size_t length, httplib::DataSink& sink) {
        // `sent` counts the bytes of this answer, not the offset, which starts later for a range.
        // With closeAfter 100, pieces of 64 and a longer body, it sends 64, then 36, then returns
        // false, which ends the answer.
        if (closeAfter && *sent >= *closeAfter) return false;
        // No pause before the first piece: 25 bytes at 10 a time leave as 10, 10 and 5 with two
        // pauses.
        if (*sent > 0 && interval.count() > 0 && !pause(interval)) return false;
        size_t count = std::min(length, pieceBytes);
        if (closeAfter) count = static_cast<size_t>(std::min<uint64_t>(count, *closeAfter - *sent));
        std::string piece;
        body->Read(offset, count, piece);
        if (!sink.write(piece.data(), piece.size())) return false;
        *sent += count;
        return true;
      });
}

}  // namespace Tools
}  // namespace Kx
