#pragma once
// The store of a view's routes, replayed into a receiver on request.
#include <memory>
#include <string>

class IKxMapRouteData;

class IKxMapRouteProxy {
 public:
  virtual ~IKxMapRouteProxy() = default;
  // Replays every stored route into the receiver and completes it.
  virtual void RequestRoute(const std::shared_ptr<IKxMapRouteData>& receiver) = 0;
  // Replays the routes of one name into the receiver and completes it.
  virtual void RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& receiver) = 0;
};
