#pragma once
// Where the raster sources find their services, and the imagery access key:
// process-wide settings with built-in defaults. Set them before the
// data-source factory is made; sources made earlier keep what they read.
// A host is "name" or "name:port" ("[::1]:port" for an IPv6 address), spoken
// to over https (the built-in ones are such), or a base URL with its own
// scheme, http or https in any case ("http://name:port", "HTTPS://name/"),
// used as given; a base that ends in "/" is joined with one. A host that is
// empty, names another scheme or names no host after its scheme is refused:
// the source that reads it logs one error line naming the setting and makes
// no request with it.
#include <optional>
#include <string>
#include <vector>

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
  // The imagery tile URL template of a tile host.
  static std::optional<std::string> ImageryTemplate(const std::string& tileHost);
  // The metadata URL of an imagery set at a metadata host, without the key.
  static std::optional<std::string> ImageryMetadataUrl(const std::string& metadataHost,
                                                       const std::string& imagerySet);
  // The base URL of a terrain host, which the heightmap paths follow.
  static std::optional<std::string> TerrainBase(const std::string& terrainHost);

 private:
  // The base URL of the host that `setting` holds: the host itself when it
  // names its scheme, otherwise "https://" and the host.
  static std::optional<std::string> ServiceUrl(const char* setting, const std::string& host);
};
