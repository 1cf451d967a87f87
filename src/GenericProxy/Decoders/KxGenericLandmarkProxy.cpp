/*
 * Turns the block references of a landmark tile request into shared downloads. RequestTile walks
 * the references and settles each one by itself: from a landmark set that already exists, by
 * joining a download still held in m_pending, or by starting a new one through the resource proxy.
 * The block URL built from the current base is both the address to fetch and the key in m_pending,
 * so CancelRequest rebuilds it to find the blocks to leave.
 */
#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"

#include <algorithm>

#include "GenericProxy/Decoders/KxMapLandmarkBlockData.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

namespace {

const unsigned int kBlockPriority = 10;

}  // namespace

// These names are never destroyed: landmark workers read them up to the
// process's end.
const std::string& KxGenericLandmarkProxy::DefaultCacheName() {
  static const std::string* const name = new std::string("cityscape.db");
  return *name;
}

const std::string& KxGenericLandmarkProxy::DefaultBaseURL() {
  static const std::string* const url = new std::string("https://landmarks.velmara.invalid/landmark_data_v2");
  return *url;
}

// m_pending holds weak pointers, so an entry here never keeps a block alive; its users must lock
// it and expect null.
KxGenericLandmarkProxy::KxGenericLandmarkProxy(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy)
    : m_resourceProxy(resourceProxy),
      m_pending(KxPruning::Always<std::string>, KxPruning::NotExpired<KxMapLandmarkBlockData>) {
  m_address.SetBase(DefaultBaseURL());
}

KxGenericLandmarkProxy::~KxGenericLandmarkProxy() = default;

void KxGenericLandmarkProxy::SetLandmarkBaseURL(const std::string& url) { m_address.SetBase(url); }

std::string KxGenericLandmarkProxy::GetLandmarkBaseURL() const { return m_address.Get().base; }

// Depth 16, column 5, row 9 gives "/block/16/9/5.bin" after the base.
std::string KxGenericLandmarkProxy::BuildBlockUrl(int depth, int column, int row) const {
  return m_address
      .Url("/block/" + std::to_string(depth) + "/" + std::to_string(row) + "/" + std::to_string(column) + ".bin")
      .value_or(std::string());
}

std::string KxGenericLandmarkProxy::BuildIndexUrl(const KxMapTileId& tile) const {
  return m_address
      .Url("/tile/" + std::to_string(tile.GetLevel()) + "/" + std::to_string(tile.IndexY()) + "/" +
           std::to_string(tile.IndexX()) + ".tl")
      .value_or(std::string());
}

void KxGenericLandmarkProxy::RequestTile(const std::shared_ptr<KxMapLandmarkData>& request) {
  if (!request) return;
  int index = 0;
  int depth = 0;
  int column = 0;
  int row = 0;
  if (!m_resourceProxy) {
    // Nowhere to fetch from: every block the tile names is not found, one
    // answer each (one for a tile that names none).
    while (request->GetLandmarkRef(index, depth, column, row)) ++index;
    for (int answer = 0; answer < std::max(index, 1); ++answer)
      request->SetRequestResult(eKxMapRequestResult_NotFound);
    return;
  }
  for (; request->GetLandmarkRef(index, depth, column, row); ++index) {
    // The same id, with extra 0, under which CreateModels starts the block's set: depth 1, column
    // 2, row 3 gives 2·2^39 + 3·2^15 + 2^9 = 1099511726592.
    const int64_t id = KxMapLandmarkBlockData::LandmarkId(depth, column, row, 0);
    request->MutexLock();
    if (request->IsLandmarksExist(id)) {
      request->SetRequestResult(eKxMapRequestResult_Complete);
      request->MutexUnlock();
      continue;
    }
    // Released before any AddDataImpl call, which takes the block's mutex first and may then take
    // this lock to complete the request.
    request->MutexUnlock();
    const std::string url = BuildBlockUrl(depth, column, row);
    if (url.empty()) {
      // A refused base (logged when set): nowhere to fetch the block from.
      request->SetRequestResult(eKxMapRequestResult_NotFound);
      continue;
    }
    const std::optional<std::weak_ptr<KxMapLandmarkBlockData>> pending = m_pending.find(url);
    if (const std::shared_ptr<KxMapLandmarkBlockData> block = pending ? pending->lock() : nullptr) {
      block->AddDataImpl(request);
      continue;
    }
    const auto block = std::make_shared<KxMapLandmarkBlockData>(GetLandmarkBaseURL(), url, depth, column, row);
    // Joined before the download is handed over, so the request is already among the block's
    // targets when the result arrives.
    block->AddDataImpl(request);
    block->SetRequestSource("Landmarks");
    m_resourceProxy->RequestResource(block, kBlockPriority);
    m_pending.insert(url, block);
  }
  // Skipped references advance index too, so it is 0 only when the tile names no block and nothing
  // above has answered.
  if (index == 0) request->SetRequestResult(eKxMapRequestResult_Complete);
}

void KxGenericLandmarkProxy::CancelRequest(const std::shared_ptr<KxMapLandmarkData>& request) {
  if (!request) return;
  int depth = 0;
  int column = 0;
  int row = 0;
  for (int index = 0; request->GetLandmarkRef(index, depth, column, row); ++index) {
    // A refused base gives an empty URL, which RequestTile never stores, so nothing is found.
    const std::optional<std::weak_ptr<KxMapLandmarkBlockData>> pending =
        m_pending.find(BuildBlockUrl(depth, column, row));
    const std::shared_ptr<KxMapLandmarkBlockData> block = pending ? pending->lock() : nullptr;
    if (!block) continue;
    block->RemoveDataImpl(request);
    // With two tiles joined, the first to cancel leaves a count of 1 and the download goes on for
    // the other.
    if (block->DadaImplSize() == 0 && m_resourceProxy) m_resourceProxy->CancelRequest(block);
  }
}
