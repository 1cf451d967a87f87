#pragma once
// Where the raster sources find their services, and the imagery access key:
// process-wide settings with built-in defaults. Set them before the
// data-source factory is made; sources made earlier keep what they read.
// Hosts are "name" or "name:port", without scheme.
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

  // The imagery tile URL template of a tile host.
  static std::string ImageryTemplate(const std::string& tileHost);
};
