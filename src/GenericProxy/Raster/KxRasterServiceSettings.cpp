/*
 * Holds the process-wide raster settings behind one mutex and builds service URLs from them. The
 * URL functions do not look at the stored values: callers take a copy with Get and pass in the
 * host they want read. All hosts go through Read, which is where a refused one is logged and
 * turned into no URL.
 */
#include "GenericProxy/Raster/KxRasterServiceSettings.h"

#include <mutex>

#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"
#include "url/SecretParameters.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxTileProvider #raster");

namespace {

// Both never destroyed: the raster workers read the settings up to the
// process's end.
Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;

// The caller must hold s_mutex, as the reference leads to the shared values themselves.
KxRasterServiceSettings::Values& Current() {
  static auto* const s_values = new KxRasterServiceSettings::Values(KxRasterServiceSettings::Defaults());
  return *s_values;
}

}  // namespace

KxRasterServiceSettings::Values KxRasterServiceSettings::Defaults() {
  Values values;
  values.terrainHost = "terrain.velmara.net";
  values.imageryMetadataHost = "imagery.velmara.net";
  // The placeholder stays in the text; imagerySubdomains supplies the names for it.
  values.imageryTileHost = "{subdomain}.imagery.velmara.net";
  values.imagerySubdomains = {"i0", "i1", "i2", "i3"};
  // The deployment's key: 64 characters that the imagery service issued.
  values.imageryAccessKey = "Vm7hL0yEm7YlP2xZd5RuE6mOq6PjO7tG-u2AfV3qJfMaT0wOz1FwDu3VoA4tUz6K";
  return values;
}

KxRasterServiceSettings::Values KxRasterServiceSettings::Get() {
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  // The copy is made before the lock is released, so a caller never sees half of a Set.
  return Current();
}

void KxRasterServiceSettings::Set(const Values& values) {
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  Current() = values;
}

// Takes no lock itself: Set locks the mutex, which is not recursive.
void KxRasterServiceSettings::Reset() { Set(Defaults()); }

// A null result means the host was refused, and callers must then make no request. With
// `placeholders` set, a host may hold names in braces.
std::optional<Kx::Url::ServiceUrl> KxRasterServiceSettings::Read(const char* setting, const std::string& host,
                                                                 bool placeholders) {
  std::string fault;
  std::optional<Kx::Url::ServiceUrl> url =
      Kx::Url::ServiceUrl::Read(host, {Kx::Url::ServiceUrl::NoScheme::kHttps, placeholders}, &fault);
  if (!url) KX_LOG(s_topic, Kx::Foundation::LogLevel_Error) << Kx::Url::ServiceUrl::Refusal(setting, host, fault);
  // A host's own query is the host's secret, whatever its parameters' names.
  if (url) Kx::Url::SecretParameters::Add(url->Query());
  return url;
}

std::optional<std::string> KxRasterServiceSettings::ImageryTemplate(const std::string& tileHost) {
  // The one host read with placeholders allowed, since it carries "{subdomain}".
  const std::optional<Kx::Url::ServiceUrl> host = Read("imageryTileHost", tileHost, true);
  if (!host) return std::nullopt;
  // "{quadkey}" and "{culture}" are left in the result, so this is a template and not yet a URL to
  // request.
  return host->Join("/tiles/a{quadkey}.jpeg", "g=0&mkt={culture}");
}

std::optional<std::string> KxRasterServiceSettings::ImageryMetadataUrl(const std::string& metadataHost,
                                                                       const std::string& imagerySet,
                                                                       const std::string& accessKey) {
  const std::optional<Kx::Url::ServiceUrl> host = Read("imageryMetadataHost", metadataHost);
  if (!host) return std::nullopt;
  // For the set "Aerial" the path ends in /Metadata/Aerial. The result contains the key, so it
  // must not be logged.
  return host->Join("/REST/v1/Imagery/Metadata/" + imagerySet, "key=" + accessKey);
}

// Gives the address and not a finished URL, because the heightmap provider joins a different path
// for each tile.
std::optional<Kx::Url::ServiceUrl> KxRasterServiceSettings::TerrainBase(const std::string& terrainHost) {
  return Read("terrainHost", terrainHost);
}
