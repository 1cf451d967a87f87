#pragma once
// A route data that writes down every call it receives, one text line per
// call, for tests of route sources and the tees between them:
//   "NewRoute name style", "NewSegment", "NewSegment(arrows)", "NewEdge",
//   "NewEdge(style)", "AddPoint lat lon height", "SetStyle style",
//   "SetStart lat lon height", "SetFinish lat lon height", "Result n".
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Proxy/IKxMapRouteData.h"

namespace Kx {
namespace Test {

class RecordingRouteData : public IKxMapRouteData {
 public:
  void SetRequestResult(eKxMapRequestResult result) override;
  void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) override;
  void NewSegment() override;
  void NewSegment(const KxMapArrowParams& arrowParams) override;
  void NewEdge() override;
  void NewEdge(const std::string& style) override;
  void AddPoint(double latitude, double longitude, double height) override;
  void SetStyle(const std::string& style) override;
  void SetStart(double latitude, double longitude, double height) override;
  void SetFinish(double latitude, double longitude, double height) override;

  // The calls, oldest first; read them once completed (Wait) when the
  // source answers on a thread of its own.
  std::vector<std::string> calls;
  // How many NewRoute calls arrived.
  int Routes() const;
  // Waits for the completion, 60 s at most; whether it came.
  bool Wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_completed = false;
};

// The arrow style of the built-in view document's default route.
KxMapArrowParams DefaultArrowParams();

}  // namespace Test
}  // namespace Kx
