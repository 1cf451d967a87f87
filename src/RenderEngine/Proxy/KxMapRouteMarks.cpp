/*
 * Remembers, per route name, the host's latest point ahead and the geometry it was set on, and
 * puts it on matching routes. A counter advanced only by NoteAhead serves as the clock: a request
 * keeps the value of Now, and Answered compares it with the mark's own.
 */
#include "RenderEngine/Proxy/KxMapRouteMarks.h"

#include <algorithm>

void KxMapRouteMarks::NoteAhead(const KxMapRoute& route, uint32_t segment, uint32_t edge, uint32_t point) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ahead[route.GetName()] = Ahead{segment, edge, point, route.GetGeometry(), ++m_now};
}

uint64_t KxMapRouteMarks::Now() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_now;
}

void KxMapRouteMarks::Answered(const std::vector<std::shared_ptr<KxMapRoute>>& routes,
                               const std::function<bool(const std::string&)>& answers, uint64_t asked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A mark noted at 5 survives an answer asked for at 4 untested; one asked for at 5 or later may
  // end it.
  for (auto it = m_ahead.begin(); it != m_ahead.end();) {
    // An answer asked for before the mark tells nothing of the route it
    // landed on.
    if (it->second.noted > asked || !answers(it->first)) {
      ++it;
      continue;
    }
    const bool same = std::any_of(routes.begin(), routes.end(), [&it](const std::shared_ptr<KxMapRoute>& route) {
      return route && route->GetName() == it->first && route->GetGeometry() == it->second.geometry;
    });
    it = same ? std::next(it) : m_ahead.erase(it);
  }
}

bool KxMapRouteMarks::Mark(const std::deque<std::shared_ptr<KxMapRoute>>& routes) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_ahead.empty()) return false;
  bool moved = false;
  for (const std::shared_ptr<KxMapRoute>& route : routes) {
    const auto mark = route ? m_ahead.find(route->GetName()) : m_ahead.end();
    if (mark == m_ahead.end() || route->GetGeometry() != mark->second.geometry) continue;
    // Compared before and after, so that putting the same mark on again does not report a move.
    const uint32_t before = route->GetIndexOfPointAheadOfVehicle();
    route->SetPointAheadOfVehicle(mark->second.segment, mark->second.edge, mark->second.point);
    moved = moved || route->GetIndexOfPointAheadOfVehicle() != before;
  }
  return moved;
}
