#pragma once
// Turns a scripted answer into the HTTP response of one request: conditions,
// compression, delays, trickling and cut-off connections.
#include <httplib.h>

#include <chrono>
#include <functional>

#include "tileserver/RecordedRequest.h"
#include "tileserver/ScriptedResponse.h"

namespace Kx {
namespace Tools {

class ResponseWriter {
 public:
  // Waits the given time; false when the server is stopping, which ends the
  // answer early.
  using Pause = std::function<bool(std::chrono::milliseconds)>;

  explicit ResponseWriter(Pause pause) : m_pause(std::move(pause)) {}

  // `record` is the request as recorded, `request` the same one as the HTTP
  // library parsed it (for its byte ranges).
  void Write(const ScriptedResponse& script, const RecordedRequest& record, const httplib::Request& request,
             httplib::Response& response) const;

 private:
  Pause m_pause;
};

}  // namespace Tools
}  // namespace Kx
