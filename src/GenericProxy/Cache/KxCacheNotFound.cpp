#include "GenericProxy/Cache/KxCacheNotFound.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr unsigned char kMarker[] = {0x00, 'K', 'x', ' ', 'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd', 0x00, 0xff};

}  // namespace

KxMapResource KxCacheNotFound::Marker() {
  KxMapResource resource;
  resource.data.reset(new unsigned char[sizeof kMarker]);
  std::copy(std::begin(kMarker), std::end(kMarker), resource.data.get());
  resource.size = resource.length = sizeof kMarker;
  return resource;
}

bool KxCacheNotFound::Is(const KxMapResource& resource) {
  return resource.data && resource.length == sizeof kMarker &&
         std::memcmp(resource.data.get(), kMarker, sizeof kMarker) == 0;
}
