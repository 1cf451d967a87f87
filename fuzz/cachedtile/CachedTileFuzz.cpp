// Rows of every cache file as an earlier run (or a crash) left them, read
// after a restart by the sources that ask for them, the whole way the engine
// takes them. The first byte chooses the file and the source: vector or
// traffic tiles in "cache.db", imagery in "raster.db", terrain heightmaps in
// "heightmap.db", landmark blocks in "cityscape.db"; the second how the row
// was left (expired, its CRC or size not its data's, without data, not
// persistent); the rest is the row's data, stored under every name that
// source asks for. "cache.db" also holds the vector tile the others need
// (naming a landmark block), intact. Then, as after a restart, the caches
// open on the files, the caching proxy serves the sources the host's factory
// makes, a view's tile showing everything is requested through the tile
// builder (the network is down: what the caches do not answer fails) and
// settles, and its packages are delivered. What the tile loaded from an
// intact row is still in its file afterwards.
#include <google/protobuf/stubs/logging.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Cache/KxCache.h"
#include "GenericProxy/Network/KxCachingNetworkResourceProxy.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Topic.h"
#include "support/EngineParts.h"
#include "tileserver/RawResponseServer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Kx::Fuzz::EngineParts;

const Kx::math::QuadCoord kTile(8u, 5u, 4u);
const ViewShowConfigMask kMask = eViewShowMask_Roads | eViewShowMask_TrafficHighlight | eViewShowMask_Aerial |
                                 eViewShowMask_TerrainAerial | eViewShowMask_Landmarks;
const eTileDataType kKinds[] = {eTileDataType_Vector, eTileDataType_Traffic, eTileDataType_Aerial,
                                eTileDataType_Terrain, eTileDataType_Landmark};
const char* const kFiles[] = {"cache.db", "raster.db", "heightmap.db", "cityscape.db"};

// How the earlier run left the row: bits of the second byte.
enum Damage : uint8_t {
  kExpired = 1,
  kWrongCrc = 2,
  kWrongSize = 4,
  kNoData = 8,
  kTransient = 16,
};

// A name a source asks for, its cache file and the kind of tile data it is.
struct Asked {
  std::string name;
  std::string file;
  eTileDataType kind;
};

// The folder of the cache files: this process's own, in memory where the
// system has one.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path own = base / ("velmara-cachedtile-" + std::to_string(getpid()));
    std::filesystem::create_directories(own);
    return own.string();
  }();
  return folder;
}

// The imagery metadata service: images named, as the tiles' sources are,
// below the loopback port no service listens on.
Kx::Tools::RawResponseServer& MetadataService() {
  static Kx::Tools::RawResponseServer& s_server = *[] {
    auto* server = new Kx::Tools::RawResponseServer();
    const std::string body =
        R"({"resourceSets": [{"resources": [{"imageUrl": "http://127.0.0.1:1/imagery/a{quadkey}.jpeg?mkt={culture}", )"
        R"("imageWidth": 256, "imageHeight": 256, "zoomMin": 1, "zoomMax": 19}]}]})";
    server->SetResponse("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    return server;
  }();
  VELMARA_FUZZ_CHECK(s_server.Port() != 0);
  return s_server;
}

// A new raster source whose imagery provider has its metadata.
void ResetRaster(EngineParts& engine) {
  engine.ResetRaster();
  const auto imagery = std::dynamic_pointer_cast<KxBingTileProvider>(
      engine.RasterSource()->GetTileProvider(KxMapRasterTileData::eProviderType_AerialPhotos));
  VELMARA_FUZZ_CHECK(imagery && imagery->WaitReady(std::chrono::seconds(20)));
}

// Frames until no kind of the tile's data is pending.
void Settle(EngineParts& engine, const std::shared_ptr<KxMapTile>& tile) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    engine.Frames(1);
    bool pending = false;
    for (const eTileDataType kind : kKinds) pending = pending || tile->GetTileDataState(kind) == KxMapTile::eState_Pending;
    if (!pending) return;
    // A request that never completes.
    VELMARA_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Requests the tile and lets it settle, then asks again for what waited
// for its vector data (traffic, landmarks), as the next frames' view does.
std::shared_ptr<KxMapTile> RequestTile(EngineParts& engine) {
  const std::shared_ptr<KxMapTile> tile = engine.Request(kTile, kMask);
  VELMARA_FUZZ_CHECK(tile);
  Settle(engine, tile);
  for (int round = 0; round < 2; ++round) {
    engine.RequestAgain(tile, kMask);
    Settle(engine, tile);
  }
  return tile;
}

// What the sources ask for the tile, found once by serving them its vector
// tile.
const std::vector<Asked>& AskedNames(EngineParts& engine) {
  static const std::vector<Asked> s_asked = [&engine] {
    engine.Reset();
    ResetRaster(engine);
    engine.Resources().Set(EngineParts::kVectorUrl, EngineParts::BlockNamingTile());
    RequestTile(engine);
    std::vector<Asked> asked;
    for (const auto& [name, file] : engine.Resources().Served()) {
      const auto starts = [&name = name](const char* prefix) { return name.rfind(prefix, 0) == 0; };
      if (file == "cache.db" && starts(EngineParts::kVectorUrl)) asked.push_back({name, file, eTileDataType_Vector});
      if (file == "cache.db" && starts(EngineParts::kTrafficUrl)) asked.push_back({name, file, eTileDataType_Traffic});
      if (file == "raster.db") asked.push_back({name, file, eTileDataType_Aerial});
      if (file == "heightmap.db") asked.push_back({name, file, eTileDataType_Terrain});
      if (file == "cityscape.db") asked.push_back({name, file, eTileDataType_Landmark});
    }
    for (const eTileDataType kind : kKinds) {
      bool found = false;
      for (const Asked& a : asked) found = found || a.kind == kind;
      VELMARA_FUZZ_CHECK(found);
    }
    engine.Reset();
    return asked;
  }();
  return s_asked;
}

std::string PathOf(const std::string& file) { return Folder() + "/" + file; }

// Writes one row as the cache's own table holds it, left as `damage` says.
void WriteRow(sqlite3* db, const std::string& name, const Bytes& data, uint8_t damage) {
  sqlite3_stmt* insert = nullptr;
  VELMARA_FUZZ_CHECK(sqlite3_prepare_v2(db,
                                        "INSERT OR REPLACE INTO entries (name, modifyTime, accessTime, expireTime, "
                                        "usecount, crc, size, persist, data) VALUES (?, 1700000000, 1700000000, ?, "
                                        "0, ?, ?, ?, ?)",
                                        -1, &insert, nullptr) == SQLITE_OK);
  const uint32_t crc = KxCache::Crc(data.data(), data.size());
  sqlite3_bind_text(insert, 1, name.data(), int(name.size()), SQLITE_STATIC);
  sqlite3_bind_int64(insert, 2, damage & kExpired ? 1700000000 : KxCache::kNoExpiry);
  sqlite3_bind_int64(insert, 3, int32_t(damage & kWrongCrc ? crc ^ 1 : crc));
  sqlite3_bind_int64(insert, 4, int64_t(data.size()) + (damage & kWrongSize ? 1 : 0));
  sqlite3_bind_int(insert, 5, damage & kTransient ? 0 : 1);
  if (damage & kNoData) {
    sqlite3_bind_null(insert, 6);
  } else {
    sqlite3_bind_blob(insert, 6, data.data(), int(data.size()), SQLITE_STATIC);
  }
  VELMARA_FUZZ_CHECK(sqlite3_step(insert) == SQLITE_DONE);
  sqlite3_finalize(insert);
}

// The earlier run's files: the input's row under every name of its kind,
// the block naming vector tile intact under the vector tile's name.
void WriteFiles(const std::vector<Asked>& asked, eTileDataType kind, uint8_t damage, const Bytes& row) {
  static const Bytes s_vector = EngineParts::BlockNamingTile();
  for (const char* file : kFiles) {
    std::remove(PathOf(file).c_str());
    // The table as the cache makes it.
    VELMARA_FUZZ_CHECK(KxCache(file, Folder()).IsOpen());
    sqlite3* db = nullptr;
    VELMARA_FUZZ_CHECK(sqlite3_open(PathOf(file).c_str(), &db) == SQLITE_OK);
    for (const Asked& a : asked) {
      if (a.file != file) continue;
      if (a.kind == kind) {
        WriteRow(db, a.name, row, damage);
      } else if (a.kind == eTileDataType_Vector) {
        WriteRow(db, a.name, s_vector, 0);
      }
    }
    sqlite3_close(db);
  }
}

EngineParts& Engine() {
  KxRasterServiceSettings::Values settings = KxRasterServiceSettings::Get();
  settings.imageryMetadataHost = "http://127.0.0.1:" + std::to_string(MetadataService().Port());
  settings.terrainHost = "http://127.0.0.1:1";
  KxRasterServiceSettings::Set(settings);
  return *new EngineParts();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, and the engine's
  // lines about what it refuses: once per input would drown the run.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr),
                               Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  if (size < 2) return 0;
  static EngineParts& s_engine = Engine();
  const std::vector<Asked>& asked = AskedNames(s_engine);
  const eTileDataType kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
  const uint8_t damage = data[1];
  WriteFiles(asked, kind, damage, Bytes(data + 2, data + size));

  // The restart.
  std::vector<std::shared_ptr<KxCache>> caches;
  auto proxy = KxCachingNetworkResourceProxy::Create(1);
  for (const char* file : kFiles) {
    caches.push_back(std::make_shared<KxCache>(file, Folder()));
    VELMARA_FUZZ_CHECK(caches.back()->IsOpen());
    proxy->AddCache(caches.back());
  }
  s_engine.UseResources(proxy);
  s_engine.Reset();
  ResetRaster(s_engine);
  std::shared_ptr<KxMapTile> tile = RequestTile(s_engine);
  s_engine.Frames(2);
  std::vector<KxMapTile::eState> states;
  for (const eTileDataType k : kKinds) states.push_back(tile->GetTileDataState(k));
  // The intact vector tile loads, whatever the other rows hold.
  if (kind != eTileDataType_Vector) VELMARA_FUZZ_CHECK(states[0] == KxMapTile::eState_Loaded);

  // Shut down: every source and request let go, the files closed; no
  // thread of one input runs on into the next.
  tile.reset();
  s_engine.UseResources(nullptr);
  s_engine.Reset();
  s_engine.ResetRaster();
  const std::weak_ptr<KxCachingNetworkResourceProxy> downloads = proxy;
  proxy.reset();
  VELMARA_FUZZ_CHECK(downloads.expired());
  caches.clear();

  // Nothing stored whole and taken by its reader is lost.
  for (size_t k = 0; k < states.size(); ++k) {
    const bool intact = kKinds[k] != kind || (damage & 0x1F) == 0;
    if (!intact || states[k] != KxMapTile::eState_Loaded) continue;
    for (const Asked& a : asked) {
      if (a.kind != kKinds[k] || (a.kind != kind && a.kind != eTileDataType_Vector)) continue;
      VELMARA_FUZZ_CHECK(KxCache(a.file, Folder()).Find(a.name).first == eKxCacheDataStatus_InStore);
    }
  }
  return 0;
}
