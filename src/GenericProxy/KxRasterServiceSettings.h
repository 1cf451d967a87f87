#pragma once
// Where the raster sources find their services, and the imagery access key:
// process-wide settings with built-in defaults. Set them before the
// data-source factory is made; sources made earlier keep what they read.
// A host is "name" or "name:port", spoken to over https (the built-in ones
// are such), or a base URL with its own scheme ("http://name:port",
// "https://name"), used as given.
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

  // The base URL of a host: the host itself when it names its scheme,
  // otherwise "https://" and the host.
  static std::string ServiceUrl(const std::string& host);
  // The imagery tile URL template of a tile host.
  static std::string ImageryTemplate(const std::string& tileHost);
  // The metadata URL of an imagery set at a metadata host, without the key.
  static std::string ImageryMetadataUrl(const std::string& metadataHost, const std::string& imagerySet);
};
