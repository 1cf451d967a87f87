#pragma once
// The engine's landmark request of one tile. It keeps its tile alive while
// the source works on it, but not the texture loader, which owns the sources
// (a request held by a source's queue would otherwise keep the source
// alive). Each completed block hands its set (found through the landmark
// manager or newly written) to a landmark builder and registers a new set
// with the manager. The textures its buildings name are fetched and
// uploaded for the tile, which joins the textures of a set it adopts.
//
// The request is one attempt of the tile, for the blocks the tile names
// when it is made: the kind's state is set once, when every block has
// answered, so that a failed attempt counts once in the tile's retry delay
// and a block that failed is asked for again however the others went.
//
// The source brackets the filling and completion of a block with MutexLock
// and MutexUnlock; the write operations themselves take no lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/KxMapAttemptTally.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/Point.h"

class KxMapLandmarkManager;
class KxMapLandmarkModel;
class KxMapLandmarks;
class KxMapRenderPackage;
class KxMapStyleParamsFactory;
class KxMapTextureLoader;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapLandmarkDataImpl : public KxMapLandmarkData {
 public:
  // The tile must be given.
  KxMapLandmarkDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                        const std::shared_ptr<KxMapTile>& tile,
                        const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                        const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
                        const std::shared_ptr<KxMapLandmarkManager>& landmarkManager,
                        const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  ~KxMapLandmarkDataImpl() override;

  const KxMapTileId& GetTileId() const override { return m_tileId; }
  // A set found is adopted: the tile joins its textures still on their way.
  bool IsLandmarksExist(long long id) override;
  void NewLandmarks(long long id) override;
  // Refused (logged) before NewLandmarks.
  void NewModel(const std::string& name, double lat, double lon, double height, const std::string& style) override;
  // The vertex and texture writers are refused (logged) before NewModel.
  void AddVertex(float x, float y, float z, float s, float t) override;
  void AddVertex(float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
                 unsigned char a) override;
  // Bytes that do not decode leave the building untextured (logged).
  void AddTexture(KxByteArray& bytes, unsigned int length) override;
  // Sizes that are not positive or whose RGBA bytes exceed 32 bits are
  // refused (logged).
  void AddTexture(KxByteArray& pixels, int width, int height) override;
  void AddTexture(const std::string& url) override;
  // The blocks the tile named when the request was made; false past them.
  bool GetLandmarkRef(int index, int& ref1, int& ref2, int& ref3) override;
  void MutexLock() override;
  void MutexUnlock() override;
  // Once per block (once for a tile that names none). Complete hands the
  // block's set to a builder. With the last block's answer the kind is set:
  // failed when some block failed (refused when every failed one was refused
  // by its server), else not found when some block was, else loaded.
  // Answers past the last, and those of a request the tile has withdrawn,
  // change nothing; a block's package lands only while the request is
  // still current, checked as it is delivered.
  void SetRequestResult(eKxMapRequestResult result) override;

  // The building the writers add to; empty before the first NewModel.
  const std::shared_ptr<KxMapLandmarkModel>& GetCurrentModel() const { return m_model; }

 private:
  // The current building, or empty (logged, naming the operation).
  KxMapLandmarkModel* CurrentModel(const char* operation) const;
  // Counts a block's answer; sets the kind with the last one.
  void Tally(eKxMapRequestResult result);

  KxMapTileId m_tileId;
  std::shared_ptr<KxMapTile> m_tile;
  Kx::math::Point3<double> m_origin;
  std::shared_ptr<KxMapLandmarkManager> m_landmarkManager;
  // The service address the manager's sets were of when the request was
  // made (KxMapLandmarkManager::Address).
  uint64_t m_address = 0;
  std::shared_ptr<KxMapLandmarks> m_landmarks;      // the current set
  std::shared_ptr<KxMapLandmarkModel> m_model;      // the current building
  std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>> m_renderPackages;
  // Weak: the loader owns the data sources this request is queued at.
  std::weak_ptr<KxMapTextureLoader> m_textureLoader;
  std::mutex m_mutex;
  std::unique_lock<std::mutex> m_lockHolder;  // owns m_mutex between MutexLock and MutexUnlock
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  int64_t m_landmarkId = 0;
  // The answers the attempt takes, and those so far.
  const size_t m_blocks;
  std::mutex m_tallyMutex;
  KxMapAttemptTally m_tally;
};
