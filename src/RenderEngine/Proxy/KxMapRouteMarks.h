#pragma once
// The marks a host puts on its routes for every view at once, kept
// engine-wide: the point ahead of the vehicle, by route name. Where the
// host's call lands on a view's route, the mark is noted here with that
// route's geometry, and every configuration's store puts it on its route of
// that name and geometry, however late the route or the view comes, as a
// vehicle's fix reaches views made after it. An answer of the host's route
// source, asked for after the mark was noted, that holds no route of the
// name, or one of another geometry (a re-route), ends the mark: the host's
// numbers name no place on the route now.
//
// The views' calls and answers run on the frame thread; the mutex guards
// the marks against whoever else reads them.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Overlays/KxMapRoute.h"

class KxMapRouteMarks {
 public:
  // The host's point ahead of the vehicle (KxMapRoute::SetPointAheadOfVehicle)
  // landed on the route.
  void NoteAhead(const KxMapRoute& route, uint32_t segment, uint32_t edge, uint32_t point);
  // When a request to the route source is made; its answer is judged by it.
  uint64_t Now() const;
  // A complete answer to a request made at `asked`: the routes it holds,
  // replacing those of the names `answers` says it answers for.
  void Answered(const std::vector<std::shared_ptr<KxMapRoute>>& routes,
                const std::function<bool(const std::string&)>& answers, uint64_t asked);
  // Puts the marks on the routes of their names and geometries; true when a
  // route's point ahead moved.
  bool Mark(const std::deque<std::shared_ptr<KxMapRoute>>& routes) const;

 private:
  struct Ahead {
    uint32_t segment = 0, edge = 0, point = 0;
    KxMapRoute::Geometry geometry;
    uint64_t noted = 0;  // Now() once noted
  };

  mutable std::mutex m_mutex;
  std::map<std::string, Ahead> m_ahead;
  uint64_t m_now = 0;
};
