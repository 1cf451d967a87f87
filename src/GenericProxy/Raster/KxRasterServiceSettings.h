#pragma once
// Where the raster sources find their services, and the imagery access key:
// process-wide settings with built-in defaults. Set them before the
// data-source factory is made; sources made earlier keep what they read.
// A host is "name" or "name:port" ("[::1]:port" for an IPv6 address), spoken
// to over https (the built-in ones are such), or a base URL with its own
// scheme, http or https in any case ("http://name:port", "HTTPS://name/p"),
// used as given; its paths follow the base's path with one "/" between and
// its query keeps its place. A host that is empty, names another scheme,
// writes its scheme without "//", names no host the URL parser takes or has
// a fragment is refused: the source that reads it logs one error line
// naming the setting and makes no request with it.
#include <optional>
#include <string>
#include <vector>

#include "url/ServiceUrl.h"

class KxRasterServiceSettings {
 public:
  struct Values {
    // The terrain heightmap server.
    std::string terrainHost;
    // The imagery metadata service.
    std::string imageryMetadataHost;
    // The imagery tile host, holding "{subdomain}", and its subdomains: the
    // URL template in use until the metadata service answers.
    std::string imageryTileHost;
    std::vector<std::string> imagerySubdomains;
    // Sent to the imagery metadata service; never logged.
    std::string imageryAccessKey;
  };

  static Values Defaults();
  static Values Get();
  static void Set(const Values& values);
  // Back to the defaults.
  static void Reset();

  // The URLs of the hosts, each nothing when its host is refused (logged).
  // The imagery tile URL template of a tile host, whose "{subdomain}" and
  // the template's other placeholders are kept as written.
  static std::optional<std::string> ImageryTemplate(const std::string& tileHost);
  // The metadata URL of an imagery set at a metadata host, with the access
  // key as its "key" parameter.
  static std::optional<std::string> ImageryMetadataUrl(const std::string& metadataHost, const std::string& imagerySet,
                                                       const std::string& accessKey);
  // The address of a terrain host, which the heightmap paths are joined to.
  static std::optional<Kx::Url::ServiceUrl> TerrainBase(const std::string& terrainHost);

 private:
  // The address of the host that `setting` holds; a host without a scheme
  // is an https one.
  static std::optional<Kx::Url::ServiceUrl> Read(const char* setting, const std::string& host,
                                                 bool placeholders = false);
};
