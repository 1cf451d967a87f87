#include "render/TileCounts.h"

#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "render/TilesSettled.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"
#include "url/MaskUrl.h"

namespace Kx {
namespace Tools {

namespace {

const char* const kNoAnswer = "no answer";
const char* const kNotATile = "not a tile";

// Why the download of `url` failed, from its last transfer (TileCounts):
// the HTTP client's reason for a failed transfer (a proxy's refusal among
// them), the server's error status, or an answer with bytes that failed as
// a tile.
std::string FailureOf(const std::vector<KxUrlStatistics::TxRecord>& transfers, const std::string& url) {
  const std::string masked = Url::MaskUrl(url);
  for (auto it = transfers.rbegin(); it != transfers.rend(); ++it) {
    if (it->url != masked) continue;
    if (!it->reason.empty()) return it->reason;
    const bool success = it->httpStatus >= 200 && it->httpStatus <= 299;
    if (it->errorCode == KxUrl::HttpError || (it->errorCode == KxUrl::OK && !success))
      return "HTTP " + std::to_string(it->httpStatus);
    if (it->errorCode == KxUrl::OK) return kNotATile;
    std::ostringstream text;
    text << it->errorCode;
    return text.str();
  }
  return kNoAnswer;
}

// The counts line's names of the data kinds.
const char* const kKindNames[] = {"vector", "traffic", "route",  "annotation", "landmark",
                                  "aerial", "aerial with labels", "raster road", "terrain"};
static_assert(std::size(kKindNames) == eTileDataType_End, "one name per tile data kind");

// What a tile's failed kind is counted under: the kind, and for the kinds
// whose URL the sources give (vector and traffic data), the last answer
// there (FailureOf).
std::string FailedKind(const std::vector<KxUrlStatistics::TxRecord>& transfers, const KxGenericProxyFactoryTSI* sources,
                       const KxMapTile& tile, eTileDataType kind) {
  std::string url;
  if (kind == eTileDataType_Vector && sources && sources->GetVectorProtoBufProxy()) {
    url = sources->GetVectorProtoBufProxy()->BuildUrl(tile.GetTileId());
  } else if (kind == eTileDataType_Traffic && sources && sources->GetTrafficProtoBufProxy()) {
    url = sources->GetTrafficProtoBufProxy()->BuildUrl(tile.GetTileId(), tile.GetVersion());
  }
  const std::string name = kKindNames[kind];
  return url.empty() ? name : name + " " + FailureOf(transfers, url);
}

}  // namespace

bool RefusedForGood(const IKxMapEngine::EngineState& state) {
  return state.m_failedTiles > 0 && state.m_refusedTiles == state.m_failedTiles;
}

bool OnlyRefusalsLeft(const IKxMapEngine::EngineState& state) {
  return RefusedForGood(state) && state.m_awaitedTiles == 0;
}

TileCounts CountTiles(const KxMapCanvas& canvas, const KxGenericProxyFactoryTSI* sources) {
  TileCounts counts;
  const std::vector<KxUrlStatistics::TxRecord> transfers = KxUrlStatistics::GetInstance()->RequestBuffer();
  const KxMapTileCache& cache = *canvas.TileCache();
  // The tiles the view state counted, with what each waited for then.
  for (const KxMapViewingAlgorithm::RequestedTile& requested : canvas.ViewingAlgorithm()->RequestedTiles()) {
    const std::shared_ptr<KxMapTile>& tile = cache.Get(requested.coord);
    if (requested.wait.Failed()) {
      ++counts.failed;
      if (requested.wait.RefusedForGood()) ++counts.refused;
      for (int kind = eTileDataType_Vector; kind < eTileDataType_End && tile; ++kind) {
        if (requested.wait.failedKinds & (1u << kind))
          ++counts.failedBy[FailedKind(transfers, sources, *tile, eTileDataType(kind))];
      }
      continue;
    }
    if (!tile) continue;
    const KxMapTile::eState vector = tile->GetTileDataState(eTileDataType_Vector);
    if (vector == KxMapTile::eState_Loaded || vector == KxMapTile::eState_Stale) ++counts.loaded;
    if (vector != KxMapTile::eState_NotFound) continue;
    ++counts.notFound;
    if (canvas.ViewingAlgorithm()->CoarserTileAtQC(kVectorCriteria, requested.coord)) ++counts.notFoundDrawnCoarser;
  }
  return counts;
}

std::string NotFoundText(const TileCounts& counts) {
  std::string text = std::to_string(counts.notFound) + " not found";
  if (counts.notFoundDrawnCoarser > 0)
    text += " (" + std::to_string(counts.notFoundDrawnCoarser) + " drawn from a coarser level)";
  return text;
}

std::string FailedText(const TileCounts& counts) {
  std::ostringstream text;
  text << counts.failed << " failed";
  const char* separator = " (";
  for (const auto& [failure, tiles] : counts.failedBy) {
    text << separator << failure << ": " << tiles;
    separator = ", ";
  }
  if (!counts.failedBy.empty()) text << ")";
  return text.str();
}

}  // namespace Tools
}  // namespace Kx
