/*
 * Keeps one process-wide set of raster service settings and builds the service URLs from host
 * names. Get and Set copy the whole set under one mutex, so a reader never sees half of a change.
 * The URL builders do not read those settings: they take the host as an argument and pass it
 * through ServiceUrl, which adds https where no scheme is given and logs a refusal.
 */
#include "GenericProxy/KxRasterServiceSettings.h"

#include <mutex>

#include "GenericProxy/KxServiceAddress.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxTileProvider #raster");

namespace {

// Both never destroyed: the raster workers read the settings up to the
// process's end.
Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;

// Call it with s_mutex held, and use the returned reference only under that lock.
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
  values.imageryAccessKey = "Vm7hL0yEm7YlP2xZd5RuE6mOq6PjO7tG-u2AfV3qJfMaT0wOz1FwDu3VoA4tUz6K";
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

// Takes no lock itself, because Set locks the same mutex, which is not recursive.
void KxRasterServiceSettings::Reset() { Set(Defaults()); }

std::optional<std::string> KxRasterServiceSettings::ServiceUrl(const char* setting, const std::string& host) {
  const std::string url = host.empty() || KxServiceAddress::NamesScheme(host) ? host : "https://" + host;
  const std::string refusal = KxServiceAddress::Refusal(setting, url);
  if (refusal.empty()) return url;
  KX_LOG(s_topic, Kx::Foundation::LogLevel_Error) << refusal;
  return std::nullopt;
}

std::optional<std::string> KxRasterServiceSettings::ImageryTemplate(const std::string& tileHost) {
  const std::optional<std::string> base = ServiceUrl("imageryTileHost", tileHost);
  if (!base) return base;
  return KxServiceAddress::Join(*base, "/tiles/a{quadkey}.jpeg?g=0&mkt={culture}");
}

std::optional<std::string> KxRasterServiceSettings::ImageryMetadataUrl(const std::string& metadataHost,
                                                                       const std::string& imagerySet) {
  const std::optional<std::string> base = ServiceUrl("imageryMetadataHost", metadataHost);
  if (!base) return base;
  // The imagery set goes in as given, without escaping.
  return KxServiceAddress::Join(*base, "/REST/v1/Imagery/Metadata/" + imagerySet);
}

std::optional<std::string> KxRasterServiceSettings::TerrainBase(const std::string& terrainHost) {
  // Nothing is joined here, so a trailing "/" stays in the base.
  return ServiceUrl("terrainHost", terrainHost);
}
