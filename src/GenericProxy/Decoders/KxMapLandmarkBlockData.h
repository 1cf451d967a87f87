#pragma once
// The download of one landmark block, shared by every tile request that
// names the block. When it arrives, the block's buildings are written into
// the first joined tile request, which starts the block's landmark set; the
// other joined requests adopt that set. A tile that joins after completion
// is completed from the stored bytes.
//
// Lock order: the block's mutex is taken before a tile request's lock, never
// the other way round; a late joiner is completed after the joining call has
// let the block's mutex go.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/Proxy/KxMapResourceData.h"
#include "url/ServiceUrl.h"

class KxMapLandmarkData;
namespace KxBuildingModelProto {
class BuildingBlock;
}  // namespace KxBuildingModelProto

class KxMapLandmarkBlockData : public KxMapResourceData {
 public:
  // The block's texture names are joined to `baseUrl` as paths; `blockUrl`
  // becomes the resource name. The download goes to the landmark cache.
  KxMapLandmarkBlockData(const std::string& baseUrl, const std::string& blockUrl, int depth, int column, int row);
  ~KxMapLandmarkBlockData() override;

  // The name of a block's landmark set: column·2^39 + row·2^15 + depth·2^9 +
  // extra, formed in unsigned 64 bits so that any column wraps instead of
  // overflowing.
  static int64_t LandmarkId(int depth, int column, int row, int extra);

  // Joins a tile request (once); completes it at once from the stored result
  // when the block has already completed.
  void AddDataImpl(const std::shared_ptr<KxMapLandmarkData>& data);
  void RemoveDataImpl(const std::shared_ptr<KxMapLandmarkData>& data);
  // The number of joined tile requests.
  size_t DadaImplSize() const;

  // Complete with bytes that parse writes the buildings and completes every
  // joined tile Complete (no bytes at all: without buildings); bytes that
  // are no building block are refused and the tiles get Fail, and so does a
  // tile that joins later; Fail (refused when the download was) and
  // NotFound reach them unchanged.
  void SetRequestResult(eKxMapRequestResult result) override;

  // Writes the block's buildings into `first` (unless the block's set
  // already exists) and completes it; returns the set's id. A building or
  // footprint whose numbers do not fit its arrays, whose texture name could
  // leave the base URL, or whose position lies off the globe, is skipped
  // whole with a Warning.
  int64_t CreateModels(const KxBuildingModelProto::BuildingBlock& block, KxMapLandmarkData& first);

  const std::string& GetBaseUrl() const { return m_baseUrl; }

 private:
  // Completes `targets` (under the block's mutex); the first receives the
  // buildings. Returns the result they got: Fail for Complete bytes that are
  // no building block.
  eKxMapRequestResult Complete(eKxMapRequestResult result,
                               const std::vector<std::shared_ptr<KxMapLandmarkData>>& targets);
  // Completes each of `targets` with `result`, refused by the server when
  // the block's download was.
  static void SetResult(eKxMapRequestResult result, bool refusedByServer,
                        const std::vector<std::shared_ptr<KxMapLandmarkData>>& targets);

  const std::string m_baseUrl;
  // The base URL as read; nothing when it cannot be, and no texture is then
  // named.
  const std::optional<Kx::Url::ServiceUrl> m_base;
  const int m_depth;
  const int m_column;
  const int m_row;
  std::vector<std::shared_ptr<KxMapLandmarkData>> m_dataImpl;
  mutable std::mutex m_mutex;
};
