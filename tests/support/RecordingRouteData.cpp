#include "support/RecordingRouteData.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace Kx {
namespace Test {

namespace {

std::string Position(const char* call, double latitude, double longitude, double height) {
  std::ostringstream line;
  line.precision(12);
  line << call << " " << latitude << " " << longitude << " " << height;
  return line.str();
}

}  // namespace

void RecordingRouteData::SetRequestResult(eKxMapRequestResult result) {
  calls.push_back("Result " + std::to_string(static_cast<int>(result)));
  std::lock_guard<std::mutex> lock(m_mutex);
  m_completed = true;
  m_done.notify_all();
}

bool RecordingRouteData::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_completed; });
}

void RecordingRouteData::NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams&) {
  calls.push_back("NewRoute " + name + " " + style);
}

void RecordingRouteData::NewSegment() { calls.push_back("NewSegment"); }

void RecordingRouteData::NewSegment(const KxMapArrowParams&) { calls.push_back("NewSegment(arrows)"); }

void RecordingRouteData::NewEdge() { calls.push_back("NewEdge"); }

void RecordingRouteData::NewEdge(const std::string& style) { calls.push_back("NewEdge(" + style + ")"); }

void RecordingRouteData::AddPoint(double latitude, double longitude, double height) {
  calls.push_back(Position("AddPoint", latitude, longitude, height));
}

void RecordingRouteData::SetStyle(const std::string& style) { calls.push_back("SetStyle " + style); }

void RecordingRouteData::SetStart(double latitude, double longitude, double height) {
  calls.push_back(Position("SetStart", latitude, longitude, height));
}

void RecordingRouteData::SetFinish(double latitude, double longitude, double height) {
  calls.push_back(Position("SetFinish", latitude, longitude, height));
}

int RecordingRouteData::Routes() const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& call) { return call.rfind("NewRoute ", 0) == 0; }));
}

KxMapArrowParams DefaultArrowParams() {
  return KxMapArrowParams(std::make_shared<KxMapConf>(configs_default_view_json), "route_arrows.default");
}

}  // namespace Test
}  // namespace Kx
