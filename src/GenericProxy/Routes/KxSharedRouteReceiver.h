#pragma once
// A route request that keeps what it is replayed by sharing the route
// store's own copy of each route: the store hands it the route before the
// route's calls, which it still passes on as they come.
#include <memory>

#include "GenericProxy/Routes/KxGenericRouteProxy.h"

class KxSharedRouteReceiver {
 public:
  // The next NewRoute is this route's.
  virtual void ShareRoute(const KxGenericRouteProxy::SharedRoute& route) = 0;

  // Hands the route on to `request` when it can share it too.
  static void ShareWith(IKxMapRouteData* request, const KxGenericRouteProxy::SharedRoute& route);

 protected:
  ~KxSharedRouteReceiver() = default;
};
