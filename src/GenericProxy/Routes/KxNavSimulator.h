#pragma once
// Drives a simulated vehicle along a route at a set speed, for
// demonstrations and tests of navigation without a position source. It is
// the head of the route chain: every route request passes it wrapped in a
// KxNavSimRouteData, and a drive can follow any route of the last completed
// request by name.
//
// The drive (Start, Update, Get, Pause, Resume, the setters) belongs to one
// thread, the one that drives the simulation; only the routes are shared
// with the engine's threads.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "GenericProxy/Routes/KxNavSimRouteData.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "foundation/Math/RoutePos.h"

class KxNavSimulator : public IKxMapRouteProxy, public std::enable_shared_from_this<KxNavSimulator> {
 public:
  enum eState {
    eIdle = 0,
    eRunning = 1,
    ePaused = 2,
    ePastEnd = 3,
  };

  // Where the vehicle is.
  struct Data {
    double heading = 0.0;  // degrees
    // Whether the ahead and behind points are given (their distances add
    // up to more than 4 m); zero points otherwise.
    bool aheadBehindSet = false;
    Kx::math::LatLonHeight position;
    Kx::math::LatLonHeight ahead;
    Kx::math::LatLonHeight behind;
    // The host's segment, edge and point numbers of the next route point;
    // all 0 when there is none.
    uint32_t segmentIndex = 0;
    uint32_t edgeIndex = 0;
    uint32_t pointIndex = 0;
  };

  // `next` (the prefetcher) is required.
  static std::shared_ptr<KxNavSimulator> Create(const std::shared_ptr<IKxMapRouteProxy>& next);
  ~KxNavSimulator() override;

  void RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) override;
  void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) override;

  // The routes a drive can follow from now on; a drive under way keeps its own.
  void SetRoutes(const KxNavSimRouteData::Routes& routes);
  KxNavSimRouteData::Routes GetRoutes() const;
  // Starts a drive at the first point of the route of that name (or of the
  // only route), times in milliseconds. Without such a route any drive stops.
  bool Start(const std::string& name, uint64_t time);
  bool Start(uint64_t time);
  // Moves on to `time` while running; nothing while idle.
  std::optional<Data> Update(uint64_t time);
  Data Get() const;
  // The last point of the drive.
  std::optional<Kx::math::LatLonHeight> GetDestination() const;

  void SetSpeed(double kilometresPerHour) { m_speed = kilometresPerHour * 1000.0 / 3600.0; }
  void SetAhead(double metres) { m_ahead = metres; }
  void SetBehind(double metres) { m_behind = metres; }
  // Both leave an idle simulator idle: there is no drive to hold or go on with.
  void Pause();
  void Resume(uint64_t time);

  eState GetState() const { return m_state; }
  double GetSpeed() const { return m_speed; }  // metres per second

 private:
  explicit KxNavSimulator(const std::shared_ptr<IKxMapRouteProxy>& next);
  // Under m_mutex.
  bool StartRoute(const KxNavSimRouteData::Routes::const_iterator& found, uint64_t time);
  void Navigate(uint64_t time);
  // Fills the host's numbering of the next route point, when there is one.
  void FindIndices(Data& data) const;

  const std::shared_ptr<IKxMapRouteProxy> m_next;
  eState m_state = eIdle;
  KxNavSimRouteData::Routes m_routes;
  KxNavSimRouteData::Data m_drive;
  std::string m_driveName;
  double m_speed = 0.0;   // metres per second
  double m_ahead = 0.0;   // metres
  double m_behind = 0.0;  // metres
  Kx::math::RoutePos m_position;
  uint64_t m_lastTime = 0;  // milliseconds
  mutable std::mutex m_mutex;  // guards m_routes
};
