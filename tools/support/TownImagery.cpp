/*
 * Derives the colours of synthetic map images from their quadkeys and sets up a loopback server to
 * answer for images, heightmaps and imagery metadata. The colour functions depend on the quadkey
 * alone, so a writer and a checker agree without sharing data. Serving reads the metadata document
 * from the town's folder, puts the server's port into it and registers the routes; the settings
 * function then builds matching hosts and the access key for a client. Both need the server's
 * port, so the server has to be running first.
 */
#include "support/TownImagery.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Tools {

const char* const kTownImageryKey = "TownTestKey-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";

namespace {

// 32-bit FNV-1a, relying on unsigned arithmetic to wrap. The cast to uint8_t gives the same hash
// whether char is signed or not, so colours agree between platforms.
uint32_t Hash(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

// The value of the query parameter `name`; "" when missing.
std::string QueryValue(const std::string& query, const std::string& name) {
  std::istringstream parameters(query);
  std::string parameter;
  while (std::getline(parameters, parameter, '&')) {
    // Comparing with the "=" included stops "key" from matching "keys=1". The first match wins,
    // and the value is returned as sent, without percent-decoding.
    if (parameter.compare(0, name.size() + 1, name + "=") == 0) return parameter.substr(name.size() + 1);
  }
  return "";
}

// The file's bytes, or 404 when there is none.
ScriptedResponse FileAnswer(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return ScriptedResponse::Status(404);
  return ScriptedResponse::Ok(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

}  // namespace

TownRgb TownImageryFill(const std::string& quadkey) {
  // Mid-range channels, so the border's complement differs clearly.
  const uint32_t hash = Hash(quadkey);
  // A remainder is at most 175, so each channel lies in 40 to 215 and fits a byte. For a hash of
  // 256, red is 40 + 80 = 120, green 40 + 1 = 41 and blue 40.
  return {uint8_t(40 + hash % 176), uint8_t(40 + (hash >> 8) % 176), uint8_t(40 + (hash >> 16) % 176)};
}

TownRgb TownImageryBorder(const std::string& quadkey) {
  const TownRgb fill = TownImageryFill(quadkey);
  // Channels of 40 to 215 map onto the same range, so nothing wraps: 120 becomes 135.
  return {uint8_t(255 - fill.r), uint8_t(255 - fill.g), uint8_t(255 - fill.b)};
}

std::string TownImageryMetadata() {
  // The braces are placeholders for the client to fill. PORT is replaced only when serving, and
  // there in the metadata.json of the town's folder, not in this text.
  return R"({"authenticationResultCode": "ValidCredentials", "statusCode": 200,
  "resourceSets": [{"estimatedTotal": 1, "resources": [{
    "imageUrl": "http://{subdomain}.localhost:PORT/tiles/a{quadkey}.jpeg?g=0&mkt={culture}",
    "imageUrlSubdomains": ["t0", "t1", "t2", "t3"],
    "imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19}]}]}
)";
}

void ServeTownImagery(TileServer& server, const std::string& townFolder, uint32_t lastLevel) {
  const std::string images = townFolder + "/" + kTownImageryFolder;
  const std::string heightmaps = townFolder + "/" + kTownHeightmapFolder;
  // With no level to hold back the folders are served as they are; otherwise each request is
  // checked for its level before a file is opened.
  if (lastLevel >= kTownImageryMaxLevel) {
    server.ServeFolder("/tiles/", images);
    server.ServeFolder("/2.0/US/", heightmaps);
  } else {
    // "a<quadkey>.jpeg", the quadkey one digit a level; and
    // "terrain_stitched_<size>/<level>/<row>/<column>.png".
    static const std::regex image(R"(a([0-3]+)\.jpeg)");
    // Both patterns are static because the handlers use them after this call has returned; the
    // folders and the level are captured by value for the same reason.
    static const std::regex heightmap(R"((terrain_stitched_\d+)/(\d+)/\d+/\d+\.png)");
    server.SetHandler("/tiles/", [images, lastLevel](const RecordedRequest& request) {
      const std::string name = request.path.substr(std::strlen("/tiles/"));
      std::smatch parts;
      // The length of the quadkey is the level: "a0231.jpeg" is level 4 and gets 404 when
      // lastLevel is 3. A name of another shape, metadata.json included, gets 404 too.
      if (!std::regex_match(name, parts, image) || parts.length(1) > lastLevel) return ScriptedResponse::Status(404);
      return FileAnswer(images + "/" + name);
    });
    server.SetHandler("/2.0/US/", [heightmaps, lastLevel](const RecordedRequest& request) {
      const std::string name = request.path.substr(std::strlen("/2.0/US/"));
      std::smatch parts;
      // The second group is the level: "terrain_stitched_32/14/5/9.png" gives 14.
      if (!std::regex_match(name, parts, heightmap) || std::stoul(parts.str(2)) > lastLevel)
        return ScriptedResponse::Status(404);
      return FileAnswer(heightmaps + "/" + name);
    });
  }
  std::ifstream file(townFolder + "/" + kTownImageryFolder + "/metadata.json", std::ios::binary);
  std::string document((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Only the first PORT is replaced, once, before the handler copies the text, so later changes to
  // the file do not reach clients.
  const size_t port = document.find("PORT");
  if (port != std::string::npos) document.replace(port, 4, std::to_string(server.Port()));
  server.SetHandler("/REST/v1/Imagery/Metadata/", [document](const RecordedRequest& request) {
    // A request without the parameter fails this comparison as well and gets 401.
    if (QueryValue(request.query, "key") != kTownImageryKey) return ScriptedResponse::Status(401);
    ScriptedResponse response = ScriptedResponse::Ok(document);
    response.headers.emplace_back("Content-Type", "application/json");
    return response;
  });
}

KxRasterServiceSettings::Values TownImageryServices(const TileServer& server) {
  const std::string port = std::to_string(server.Port());
  // Starting from the defaults keeps valid values in the settings that are not replaced below.
  KxRasterServiceSettings::Values values = KxRasterServiceSettings::Defaults();
  // With the server's own scheme: a host without one is spoken to over https.
  const std::string base = server.BaseUrl();
  values.terrainHost = base;
  values.imageryMetadataHost = base;
  // libcurl takes any name under localhost for the loopback address.
  values.imageryTileHost = base.substr(0, base.find("://") + 3) + "{subdomain}.localhost:" + port;
  // These names replace {subdomain} in the tile host and match the imageUrlSubdomains of the
  // metadata document.
  values.imagerySubdomains = {"t0", "t1", "t2", "t3"};
  values.imageryAccessKey = kTownImageryKey;
  return values;
}

}  // namespace Tools
}  // namespace Kx
