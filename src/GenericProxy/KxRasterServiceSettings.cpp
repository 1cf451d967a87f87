#include "GenericProxy/KxRasterServiceSettings.h"

#include <strings.h>

#include <cstring>
#include <mutex>

#include "foundation/NeverDestroyed.h"

namespace {

// Both never destroyed: the raster workers read the settings up to the
// process's end.
Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;

KxRasterServiceSettings::Values& Current() {
  static auto* const s_values = new KxRasterServiceSettings::Values(KxRasterServiceSettings::Defaults());
  return *s_values;
}

}  // namespace

KxRasterServiceSettings::Values KxRasterServiceSettings::Defaults() {
  Values values;
  values.terrainHost = "terrain.velmara.net";
  values.imageryMetadataHost = "imagery.velmara.net";
  values.imageryTileHost = "{subdomain}.imagery.velmara.net";
  values.imagerySubdomains = {"i0", "i1", "i2", "i3"};
  // The deployment's key: 64 characters that the imagery service issued.
  values.imageryAccessKey = "Vm7rK2pQx9LtN4wZc8HsJ3dFb6YgA1eU-o5RiT0nXqMvW2kPj8CzLh4GsD9fBa3E";
  return values;
}

KxRasterServiceSettings::Values KxRasterServiceSettings::Get() {
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  return Current();
}

void KxRasterServiceSettings::Set(const Values& values) {
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  Current() = values;
}

void KxRasterServiceSettings::Reset() { Set(Defaults()); }

std::string KxRasterServiceSettings::ServiceUrl(const std::string& host) {
  // Schemes are case-insensitive; libcurl speaks only these two here.
  for (const char* scheme : {"http://", "https://"}) {
    if (strncasecmp(host.c_str(), scheme, strlen(scheme)) == 0) return host;
  }
  return "https://" + host;
}

std::string KxRasterServiceSettings::ImageryTemplate(const std::string& tileHost) {
  return ServiceUrl(tileHost) + "/tiles/a{quadkey}.jpeg?g=0&mkt={culture}";
}

std::string KxRasterServiceSettings::ImageryMetadataUrl(const std::string& metadataHost,
                                                        const std::string& imagerySet) {
  return ServiceUrl(metadataHost) + "/REST/v1/Imagery/Metadata/" + imagerySet;
}
