/*
 * Saves a town's description as JSON, loads it back and picks the tile with the most features.
 * Saving builds a cJSON tree from small helpers, one for each kind of value, and prints it.
 * Loading parses the text and walks it with a Reader whose methods mirror those helpers and
 * remember the first key that failed. The key names are spelled out on both sides, so a new field
 * has to be added to the writer, the Reader and the struct together.
 */
#include "support/TownManifest.h"

#include <cjson/cJSON.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace Kx {
namespace Tools {

namespace {

// The leading slash lets the name be appended directly to a folder given without a trailing one.
const char* const kManifestName = "/manifest.json";

using Json = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Latitude comes first, and Reader::Point relies on that order. The caller owns the returned item
// until it adds it to a parent, as with the other helpers here.
cJSON* Point(const TownPoint& p) {
  cJSON* pair = cJSON_CreateArray();
  cJSON_AddItemToArray(pair, cJSON_CreateNumber(p.lat));
  cJSON_AddItemToArray(pair, cJSON_CreateNumber(p.lon));
  return pair;
}

cJSON* Counts(const std::map<int, int>& counts) {
  cJSON* object = cJSON_CreateObject();
  // JSON member names are strings, so type code 2 with a count of 7 is written as "2": 7 and
  // turned back into an int on loading.
  for (const auto& [type, count] : counts) cJSON_AddNumberToObject(object, std::to_string(type).c_str(), count);
  return object;
}

cJSON* Strings(const std::vector<std::string>& texts) {
  cJSON* array = cJSON_CreateArray();
  for (const std::string& text : texts) cJSON_AddItemToArray(array, cJSON_CreateString(text.c_str()));
  return array;
}

// The keys here must match those in Reader::Tile, which rejects a tile that lacks even one of
// them.
cJSON* Tile(const TownTile& tile) {
  cJSON* object = cJSON_CreateObject();
  cJSON_AddNumberToObject(object, "level", tile.level);
  cJSON_AddNumberToObject(object, "x", tile.x);
  cJSON_AddNumberToObject(object, "y", tile.y);
  cJSON_AddStringToObject(object, "path", tile.path.c_str());
  cJSON_AddItemToObject(object, "roads", Counts(tile.roads));
  cJSON_AddItemToObject(object, "areas", Counts(tile.areas));
  cJSON_AddItemToObject(object, "lines", Counts(tile.lines));
  cJSON_AddItemToObject(object, "points", Counts(tile.points));
  cJSON_AddNumberToObject(object, "exits", tile.exits);
  cJSON_AddItemToObject(object, "traffic", Strings(tile.trafficIds));
  cJSON_AddItemToObject(object, "names", Strings(tile.names));
  cJSON_AddStringToObject(object, "trafficPath", tile.trafficPath.c_str());
  cJSON_AddBoolToObject(object, "trafficCut", tile.trafficCut);
  // The new object already belongs to its parent, so it is filled through the returned pointer and
  // must not be added or freed separately.
  cJSON* flows = cJSON_AddObjectToObject(object, "trafficFlows");
  for (const auto& [id, level] : tile.trafficFlows) cJSON_AddStringToObject(flows, id.c_str(), level.c_str());
  cJSON_AddNumberToObject(object, "trafficIncidents", tile.trafficIncidents);
  return object;
}

// Reading: each helper returns false on a missing or mistyped member.
class Reader {
 public:
  bool Number(const cJSON* object, const char* key, double* out) {
    // A missing key yields null, which the type check below rejects just like a wrong type. The
    // lookup is case-sensitive, so "Level" does not stand in for "level".
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsNumber(item)) return Fail(key);
    *out = item->valuedouble;
    return true;
  }
  template <typename T>
  bool Integer(const cJSON* object, const char* key, T* out) {
    // cJSON keeps numbers as doubles, which hold every 32-bit integer exactly. The cast drops a
    // fraction, so 16.9 would be read as 16.
    double value = 0;
    if (!Number(object, key, &value)) return false;
    *out = T(value);
    return true;
  }
  bool String(const cJSON* object, const char* key, std::string* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsString(item)) return Fail(key);
    *out = item->valuestring;
    return true;
  }
  bool Point(const cJSON* pair, TownPoint* out) {
    // The size is checked before the elements are used, so neither a third number nor a lone
    // latitude is accepted.
    if (!cJSON_IsArray(pair) || cJSON_GetArraySize(pair) != 2 || !cJSON_IsNumber(cJSON_GetArrayItem(pair, 0)) ||
        !cJSON_IsNumber(cJSON_GetArrayItem(pair, 1)))
      return Fail("point");
    out->lat = cJSON_GetArrayItem(pair, 0)->valuedouble;
    out->lon = cJSON_GetArrayItem(pair, 1)->valuedouble;
    return true;
  }
  bool Point(const cJSON* object, const char* key, TownPoint* out) {
    return Point(cJSON_GetObjectItemCaseSensitive(object, key), out) || Fail(key);
  }
  bool Counts(const cJSON* object, const char* key, std::map<int, int>* out) {
    const cJSON* counts = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsObject(counts)) return Fail(key);
    // Undoes the Counts helper above: the member "2": 7 sets (*out)[2] to 7. Entries are added to
    // what the map already holds, so callers pass an empty one.
    for (const cJSON* item = counts->child; item; item = item->next) (*out)[std::stoi(item->string)] = item->valueint;
    return true;
  }
  bool Strings(const cJSON* object, const char* key, std::vector<std::string>* out) {
    const cJSON* array = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsArray(array)) return Fail(key);
    for (const cJSON* item = array->child; item; item = item->next) {
      // Texts before the bad entry stay in the output; LoadTownManifest discards its whole result
      // in that case.
      if (!cJSON_IsString(item)) return Fail(key);
      out->push_back(item->valuestring);
    }
    return true;
  }
  bool Bool(const cJSON* object, const char* key, bool* out) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsBool(item)) return Fail(key);
    *out = cJSON_IsTrue(item);
    return true;
  }
  bool StringMap(const cJSON* object, const char* key, std::map<std::string, std::string>* out) {
    const cJSON* map = cJSON_GetObjectItemCaseSensitive(object, key);
    if (!cJSON_IsObject(map)) return Fail(key);
    // The member's name is the traffic id and its text the level. A repeated id keeps the last
    // text.
    for (const cJSON* item = map->child; item; item = item->next) {
      if (!cJSON_IsString(item)) return Fail(key);
      (*out)[item->string] = item->valuestring;
    }
    return true;
  }
  bool Tile(const cJSON* object, TownTile* tile) {
    // The chain stops at the first member that fails, leaving the later fields of the tile at
    // their defaults.
    return Integer(object, "level", &tile->level) && Integer(object, "x", &tile->x) && Integer(object, "y", &tile->y) &&
           String(object, "path", &tile->path) && Counts(object, "roads", &tile->roads) &&
           Counts(object, "areas", &tile->areas) && Counts(object, "lines", &tile->lines) &&
           Counts(object, "points", &tile->points) && Integer(object, "exits", &tile->exits) &&
           Strings(object, "traffic", &tile->trafficIds) && Strings(object, "names", &tile->names) &&
           String(object, "trafficPath", &tile->trafficPath) && Bool(object, "trafficCut", &tile->trafficCut) &&
           StringMap(object, "trafficFlows", &tile->trafficFlows) &&
           Integer(object, "trafficIncidents", &tile->trafficIncidents);
  }

  // The key of the first failure, for the error message; empty as long as everything has been
  // read.
  std::string missing;

 private:
  bool Fail(const char* key) {
    // Keeps the earliest key, since a nested reader may have noted the actual cause before its
    // caller fails as well.
    if (missing.empty()) missing = key;
    return false;
  }
};

bool Report(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

}  // namespace

// The result points into manifest.tiles, so it holds only while the manifest lives and its tile
// vector is unchanged.
const TownTile* DensestTownTile(const TownManifest& manifest) {
  const TownTile* densest = nullptr;
  // Starting below zero lets a tile without features win when there is nothing better, so null is
  // returned only for an empty list.
  int most = -1;
  for (const TownTile& tile : manifest.tiles) {
    int features = 0;
    // Sums the counts, not the number of types: roads {1: 3, 2: 2} and points {2: 4} make 9. Exits
    // are left out because they are already among the points.
    for (const auto* counts : {&tile.roads, &tile.areas, &tile.lines, &tile.points})
      for (const auto& entry : *counts) features += entry.second;
    // The strict comparison keeps the earliest tile on a tie, so the choice follows the manifest's
    // order.
    if (features > most) {
      most = features;
      densest = &tile;
    }
  }
  return densest;
}

bool SaveTownManifest(const std::string& folder, const TownManifest& manifest, std::string* error) {
  // The root owns everything attached below, so deleting it on any return frees the whole tree.
  Json root(cJSON_CreateObject(), cJSON_Delete);
  cJSON_AddStringToObject(root.get(), "dataVersion", manifest.dataVersion.c_str());
  cJSON_AddItemToObject(root.get(), "centre", Point(manifest.centre));
  cJSON_AddItemToObject(root.get(), "southWest", Point(manifest.southWest));
  cJSON_AddItemToObject(root.get(), "northEast", Point(manifest.northEast));
  cJSON* levels = cJSON_AddArrayToObject(root.get(), "levels");
  for (uint32_t level : manifest.levels) cJSON_AddItemToArray(levels, cJSON_CreateNumber(level));
  cJSON_AddStringToObject(root.get(), "vectorFolder", manifest.vectorFolder.c_str());
  cJSON_AddStringToObject(root.get(), "trafficFolder", manifest.trafficFolder.c_str());
  cJSON_AddStringToObject(root.get(), "trafficJam", manifest.trafficJam.c_str());
  cJSON* tiles = cJSON_AddArrayToObject(root.get(), "tiles");
  for (const TownTile& tile : manifest.tiles) cJSON_AddItemToArray(tiles, Tile(tile));
  cJSON* route = cJSON_AddArrayToObject(root.get(), "route");
  for (const TownPoint& p : manifest.route) cJSON_AddItemToArray(route, Point(p));

  // cJSON_Print allocates the text separately from the tree, so it needs its own release through
  // cJSON_free.
  std::unique_ptr<char, void (*)(void*)> text(cJSON_Print(root.get()), cJSON_free);
  const std::string path = folder + kManifestName;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text.get() << '\n';
  // Closing flushes the buffered text, so a failure at that point, such as a full disk, still
  // shows in the check that follows. A folder that does not exist is reported there too, as the
  // stream does not create it.
  out.close();
  if (!out) return Report(error, "cannot write " + path);
  return true;
}

bool LoadTownManifest(const std::string& folder, TownManifest* manifest, std::string* error) {
  const std::string path = folder + kManifestName;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Report(error, "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  Json root(cJSON_Parse(text.str().c_str()), cJSON_Delete);
  if (!root) return Report(error, path + " is not JSON");

  Reader read;
  // Everything is read into a local manifest and moved out only at the end, so a failed load
  // leaves the caller's manifest as it was.
  TownManifest result;
  bool ok = read.String(root.get(), "dataVersion", &result.dataVersion) &&
            read.Point(root.get(), "centre", &result.centre) && read.Point(root.get(), "southWest", &result.southWest) &&
            read.Point(root.get(), "northEast", &result.northEast) &&
            read.String(root.get(), "vectorFolder", &result.vectorFolder) &&
            read.String(root.get(), "trafficFolder", &result.trafficFolder) &&
            read.String(root.get(), "trafficJam", &result.trafficJam);
  // These lookups may give null; the loops below touch the arrays only while ok is set, which the
  // type check guarantees.
  const cJSON* levels = cJSON_GetObjectItemCaseSensitive(root.get(), "levels");
  const cJSON* tiles = cJSON_GetObjectItemCaseSensitive(root.get(), "tiles");
  const cJSON* route = cJSON_GetObjectItemCaseSensitive(root.get(), "route");
  // Skipped after an earlier failure, so the key already recorded is not overwritten. Empty arrays
  // pass, and a town without tiles loads.
  if (ok && !(cJSON_IsArray(levels) && cJSON_IsArray(tiles) && cJSON_IsArray(route))) {
    read.missing = "levels, tiles or route";
    ok = false;
  }
  for (const cJSON* item = ok ? levels->child : nullptr; item; item = item->next)
    result.levels.push_back(uint32_t(item->valuedouble));
  // Each entry is appended first and filled in place; the first bad tile clears ok, which ends
  // this loop and skips the route.
  for (const cJSON* item = ok ? tiles->child : nullptr; ok && item; item = item->next) {
    result.tiles.emplace_back();
    ok = read.Tile(item, &result.tiles.back());
  }
  for (const cJSON* item = ok ? route->child : nullptr; ok && item; item = item->next) {
    result.route.emplace_back();
    ok = read.Point(item, &result.route.back());
  }
  // The message names the key but not the tile: a tile without "exits" ends in: missing or bad
  // "exits".
  if (!ok) return Report(error, path + ": missing or bad \"" + read.missing + "\"");
  *manifest = std::move(result);
  return true;
}

}  // namespace Tools
}  // namespace Kx
