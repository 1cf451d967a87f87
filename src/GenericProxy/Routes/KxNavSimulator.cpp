/*
 * Moves a position along a recorded route as time passes and reports where it is. Requests go to
 * the next proxy wrapped in a recorder, which brings their routes back through SetRoutes. Starting
 * a drive copies one route into m_drive; from then on Update turns elapsed time and speed into
 * distance, and Get derives the reported data from m_position. Only the route map is locked, as it
 * can be replaced from another thread.
 */
#include "GenericProxy/Routes/KxNavSimulator.h"

#include <algorithm>
#include <sstream>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::math::RoutePos;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapVehicle");

namespace {

// The ahead and behind points are given only for distances above this sum.
constexpr double kMinAheadBehind = 4.0;  // metres

// The index of the last entry not above `value`, if any.
std::optional<uint32_t> LastNotAbove(const std::vector<uint32_t>& starts, uint32_t value) {
  // With starts 0, 3, 5 the value 4 finds the entry 5 and gives index 1. Of equal entries the last
  // one wins; an empty list or a value below the first entry gives nothing.
  const auto after = std::upper_bound(starts.begin(), starts.end(), value);
  if (after == starts.begin()) return std::nullopt;
  return static_cast<uint32_t>(after - starts.begin() - 1);
}

}  // namespace

std::shared_ptr<KxNavSimulator> KxNavSimulator::Create(const std::shared_ptr<IKxMapRouteProxy>& next) {
  // The constructor is private, which make_shared cannot reach. Every instance must be owned by a
  // shared_ptr, since RequestRoute calls shared_from_this.
  return std::shared_ptr<KxNavSimulator>(new KxNavSimulator(next));
}

KxNavSimulator::KxNavSimulator(const std::shared_ptr<IKxMapRouteProxy>& next) : m_next(next) {}

KxNavSimulator::~KxNavSimulator() = default;

void KxNavSimulator::RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  m_next->RequestRoute(std::make_shared<KxNavSimRouteData>(request, shared_from_this()));
}

void KxNavSimulator::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  m_next->RequestRoute(name, std::make_shared<KxNavSimRouteData>(request, shared_from_this()));
}

void KxNavSimulator::SetRoutes(const KxNavSimRouteData::Routes& routes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes = routes;
  if (!s_topic.IsEnabled(LogLevel_Info)) return;
  std::ostringstream names;
  for (const auto& route : m_routes) names << "\t\"" << route.first << "\"\n";
  KX_LOG(s_topic, LogLevel_Info) << "Set routes: \n" << names.str();
}

KxNavSimRouteData::Routes KxNavSimulator::GetRoutes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_routes;
}

bool KxNavSimulator::Start(const std::string& name, uint64_t time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return StartRoute(m_routes.find(name), time);
}

bool KxNavSimulator::Start(uint64_t time) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With no route or several, the end iterator makes StartRoute fail and leave the simulator idle.
  return StartRoute(m_routes.size() == 1 ? m_routes.begin() : m_routes.end(), time);
}

bool KxNavSimulator::StartRoute(const KxNavSimRouteData::Routes::const_iterator& found, uint64_t time) {
  if (found == m_routes.end()) {
    m_state = eIdle;
    return false;
  }
  m_driveName = found->first;
  // Shares the route's lists, so the drive goes on unharmed when SetRoutes replaces the map.
  m_drive = found->second;
  m_lastTime = time;
  m_position = RoutePos(m_drive.points, 0, 0.0);
  m_state = eRunning;
  return true;
}

std::optional<KxNavSimulator::Data> KxNavSimulator::Update(uint64_t time) {
  switch (m_state) {
    case eRunning:
      Navigate(time);
      // Tested after the move, so the update that passes the end still reports; later ones repeat
      // that position without moving.
      if (m_position.pastEnd()) m_state = ePastEnd;
      return Get();
    case ePaused:
      m_lastTime = time;  // the pause does not count as driving time
      return Get();
    case ePastEnd:
      return Get();
    case eIdle:
      break;
  }
  return std::nullopt;
}

void KxNavSimulator::Navigate(uint64_t time) {
  // Wrapping to 32 bits lets a clock that went back move the vehicle back.
  const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(time - m_lastTime));
  m_lastTime = time;
  // At 36 km/h m_speed is 10, so 500 ms add 5 metres; a clock going from 1000 back to 600 gives
  // -400 ms and moves 4 metres back.
  m_position = m_position + elapsed * 0.001 * m_speed;
}

KxNavSimulator::Data KxNavSimulator::Get() const {
  Data data;
  data.heading = m_position.getHeading();
  data.position = m_position.getLatLon();
  if (m_ahead + m_behind > kMinAheadBehind) {
    data.aheadBehindSet = true;
    data.ahead = (m_position + m_ahead).getLatLon();
    data.behind = (m_position - m_behind).getLatLon();
  }
  FindIndices(data);
  return data;
}

void KxNavSimulator::FindIndices(Data& data) const {
  if (!m_drive.pointNumbers || !m_drive.edgeStarts || !m_drive.segmentStarts) return;
  const size_t next = size_t(m_position.getIndex()) + 1;
  if (next >= m_drive.pointNumbers->size()) return;
  const uint32_t point = (*m_drive.pointNumbers)[next];
  // Point numbers 0, 1, 3, 4 with edge starts 0, 3 and segment starts 0, 1: from index 1 the next
  // point is number 3, in edge 1 of segment 1, reported as segment 1, edge 0, point 0.
  const std::optional<uint32_t> edge = LastNotAbove(*m_drive.edgeStarts, point);
  if (!edge) return;
  const std::optional<uint32_t> segment = LastNotAbove(*m_drive.segmentStarts, *edge);
  if (!segment) return;
  data.segmentIndex = *segment;
  data.edgeIndex = *edge - (*m_drive.segmentStarts)[*segment];
  data.pointIndex = point - (*m_drive.edgeStarts)[*edge];
}

std::optional<Kx::math::LatLonHeight> KxNavSimulator::GetDestination() const {
  if (m_state == eIdle || !m_position.valid()) return std::nullopt;
  return m_position.getEnd();
}

void KxNavSimulator::Pause() {
  if (m_state != eIdle) m_state = ePaused;
}

void KxNavSimulator::Resume(uint64_t time) {
  if (m_state == eIdle) return;
  // Restarting the clock here keeps the time since the last Update from being driven in one jump.
  m_lastTime = time;
  m_state = eRunning;
}
