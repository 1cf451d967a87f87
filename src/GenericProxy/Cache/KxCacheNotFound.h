#pragma once
// How a download cache keeps the server's "there is none" (HTTP 404, 410):
// an entry under the resource's own name whose bytes are a marker that no
// answer with bytes is. It begins with a zero byte, which no tile message
// (a field number of 0 is no field), image or document of the services
// does, and the whole of it must match. Kept with a lifetime of its own
// (kLifetime when the answer states none), it answers the resource as not
// found while it is fresh, offline too, and is refreshed as any entry once
// it has expired.
#include <cstdint>

#include "url/KxMapResource.h"

class KxCacheNotFound {
 public:
  // How long "there is none" is kept when the answer states no lifetime:
  // a day, so that data the service adds later is found within one.
  static constexpr int64_t kLifetime = 24 * 3600;

  // The bytes the entry holds.
  static KxMapResource Marker();
  static bool Is(const KxMapResource& resource);
};
