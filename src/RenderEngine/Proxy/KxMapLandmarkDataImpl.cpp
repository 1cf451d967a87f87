#include "RenderEngine/Proxy/KxMapLandmarkDataImpl.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/KxMapLandmarkModel.h"
#include "RenderEngine/Proxy/KxMapLandmarkManager.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Graphics::eColorFormat_RGBA;
using Kx::Graphics::eSamplerAddressMode_Wrap;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapLandmarkDataImpl");

namespace {

// The block references the tile names now.
size_t BlocksOf(const KxMapTile& tile) {
  size_t blocks = 0;
  int a = 0, b = 0, c = 0;
  while (blocks < size_t(std::numeric_limits<int>::max()) && tile.GetLandmarkRef(int(blocks), a, b, c)) ++blocks;
  return blocks;
}

}  // namespace

KxMapLandmarkDataImpl::KxMapLandmarkDataImpl(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxMapTextureLoader>& textureLoader,
    const std::shared_ptr<KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>>& renderPackages,
    const std::shared_ptr<KxMapLandmarkManager>& landmarkManager,
    const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : m_tileId(tile->GetTileId()),
      m_tile(tile),
      m_origin(tile->GetOrigin()),
      m_landmarkManager(landmarkManager),
      m_address(landmarkManager ? landmarkManager->Address() : 0),
      m_renderPackages(renderPackages),
      m_textureLoader(textureLoader),
      m_lockHolder(m_mutex, std::defer_lock),
      m_styles(styles),
      m_renderInterface(renderInterface),
      m_blocks(BlocksOf(*tile)) {}

KxMapLandmarkDataImpl::~KxMapLandmarkDataImpl() = default;

bool KxMapLandmarkDataImpl::IsLandmarksExist(long long id) {
  m_landmarkId = id;
  m_landmarks = m_landmarkManager ? m_landmarkManager->GetLandmarks(id).lock() : nullptr;
  if (!m_landmarks) return false;
  // This tile's buildings use the set's textures too.
  if (const std::shared_ptr<KxMapTextureLoader> loader = m_textureLoader.lock()) {
    for (const KxMapLandmarks::Segment& segment : m_landmarks->TexturedSegments())
      loader->AddOwner(segment.texture, KxMapTileOwner(m_tile));
  }
  return true;
}

void KxMapLandmarkDataImpl::NewLandmarks(long long id) {
  m_landmarkId = id;
  m_landmarks = std::make_shared<KxMapLandmarks>();
}

void KxMapLandmarkDataImpl::NewModel(const std::string& name, double lat, double lon, double height,
                                     const std::string& style) {
  if (!m_landmarks) {
    KX_LOG(s_topic, LogLevel_Error) << "NewModel(" << m_tileId << "): a building \"" << name
                                    << "\" before its landmark set; ignored";
    return;
  }
  const std::string key = style.empty() ? "landmark.default" : style;
  const Kx::math::Point3<double> position = Kx::math::latLonToGlobalNoWrap(lat, lon, height);
  m_model = std::make_shared<KxMapLandmarkModel>(position, m_styles->GetLandmarkParams(key), name);
  m_landmarks->AddModel(m_model);
}

KxMapLandmarkModel* KxMapLandmarkDataImpl::CurrentModel(const char* operation) const {
  if (!m_model)
    KX_LOG(s_topic, LogLevel_Error) << operation << "(" << m_tileId << "): no building to add to; ignored";
  return m_model.get();
}

void KxMapLandmarkDataImpl::AddVertex(float x, float y, float z, float s, float t) {
  if (KxMapLandmarkModel* model = CurrentModel("AddVertex"))
    model->AddVertex(Kx::math::Point3<float>(x, y, z), Kx::math::Point2<float>(s, t));
}

void KxMapLandmarkDataImpl::AddVertex(float x, float y, float z, unsigned char r, unsigned char g,
                                      unsigned char b, unsigned char a) {
  if (KxMapLandmarkModel* model = CurrentModel("AddVertex"))
    model->AddVertex(Kx::math::Point3<float>(x, y, z), KxMapColor(r, g, b, a));
}

void KxMapLandmarkDataImpl::AddTexture(KxByteArray& bytes, unsigned int length) {
  KxMapLandmarkModel* model = CurrentModel("AddTexture");
  if (!model) return;
  const KxImageResult decoded = KxDecodeImage(bytes, length, false);
  if (decoded.first != eKxImageStatus_Success || !decoded.second) {
    KX_LOG(s_topic, LogLevel_Error) << "OpenGL Map Engine: Landmark texture decode failed, result code: "
                                    << static_cast<int>(decoded.first);
    return;
  }
  const KxBitmap& bitmap = *decoded.second;
  const std::shared_ptr<KxMapTextureLoader> loader = m_textureLoader.lock();
  if (!loader) return;
  if (auto texture = loader->AsyncLoad(bitmap.GetPixels(), bitmap.GetSize(), bitmap.GetWidth(),
                                                bitmap.GetHeight(), bitmap.GetFormat(), true,
                                                eSamplerAddressMode_Wrap, true, eTileDataType_End,
                                                KxMapTileOwner(m_tile)))
    model->AddTexture(texture);
}

void KxMapLandmarkDataImpl::AddTexture(KxByteArray& pixels, int width, int height) {
  KxMapLandmarkModel* model = CurrentModel("AddTexture");
  if (!model) return;
  // The byte size is formed in 64 bits: a source's sizes must not wrap it.
  const uint64_t bytes = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4u : 0u;
  if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) {
    KX_LOG(s_topic, LogLevel_Error) << "AddTexture(" << m_tileId << "): refused RGBA pixels of " << width << " x "
                                    << height;
    return;
  }
  const std::shared_ptr<KxMapTextureLoader> loader = m_textureLoader.lock();
  if (!loader) return;
  if (auto texture = loader->AsyncLoad(pixels, static_cast<uint32_t>(bytes), static_cast<uint32_t>(width),
                                                static_cast<uint32_t>(height), eColorFormat_RGBA, true,
                                                eSamplerAddressMode_Wrap, true, eTileDataType_End,
                                                KxMapTileOwner(m_tile)))
    model->AddTexture(texture);
}

void KxMapLandmarkDataImpl::AddTexture(const std::string& url) {
  KxMapLandmarkModel* model = CurrentModel("AddTexture");
  const std::shared_ptr<KxMapTextureLoader> loader = m_textureLoader.lock();
  if (!model || !loader) return;
  if (auto texture = loader->AsyncLoadURL(url, eColorFormat_RGBA, true, eSamplerAddressMode_Wrap, {},
                                          eTileDataType_End, KxMapTileOwner(m_tile)))
    model->AddTexture(texture);
}

bool KxMapLandmarkDataImpl::GetLandmarkRef(int index, int& ref1, int& ref2, int& ref3) {
  // A block the vector data names after the request was made is the next
  // attempt's.
  return m_tile && index >= 0 && size_t(index) < m_blocks && m_tile->GetLandmarkRef(index, ref1, ref2, ref3);
}

void KxMapLandmarkDataImpl::MutexLock() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_lockHolder = std::move(lock);
}

void KxMapLandmarkDataImpl::MutexUnlock() {
  // Moved out while still locked, so the holder is never written after
  // another thread may have taken the mutex.
  std::unique_lock<std::mutex> held(std::move(m_lockHolder));
}

void KxMapLandmarkDataImpl::SetRequestResult(eKxMapRequestResult result) {
  if (!m_tile || Withdrawn(*m_tile, eTileDataType_Landmark)) return;
  Landing();
  if (result == eKxMapRequestResult_Complete) {
    // A block written by no one still gives the tile its (empty) set.
    const std::shared_ptr<KxMapLandmarks> set = m_landmarks ? m_landmarks : std::make_shared<KxMapLandmarks>();
    // The builder assimilates the set's new buildings before the set is
    // registered for other tiles.
    auto package = std::make_shared<KxMapLandmarkBuilder>(m_renderInterface, m_tile, set, GetTicket());
    if (m_landmarks && m_landmarkManager && m_landmarkManager->GetLandmarks(m_landmarkId).expired())
      m_landmarkManager->AddLandmarks(m_landmarkId, m_landmarks, m_address);
    // Lands only while the request is current: a block may answer after
    // the tile withdrew it.
    Queue(*m_renderPackages, m_tile, eTileDataType_Landmark, package);
  }
  Tally(result);
}

void KxMapLandmarkDataImpl::Tally(eKxMapRequestResult result) {
  // Blocks of one tile answer on several workers, each under the request's
  // lock; the source's own answers (no blocks, no connection) come without
  // it.
  if (result != eKxMapRequestResult_Complete && result != eKxMapRequestResult_Fail &&
      result != eKxMapRequestResult_NotFound) {
    assert(false && "a block answers Complete, Fail or NotFound");
    return;
  }
  std::lock_guard<std::mutex> lock(m_tallyMutex);
  if (!m_tally.Note(result, ServerRefused(), std::max<size_t>(m_blocks, 1))) return;
  // The service has none of the tile's blocks (any more, after a reload):
  // the buildings an earlier answer brought go, as a fresh tile has none.
  // Sets of blocks that were found replace them all by themselves.
  if (m_tally.Result() == eKxMapRequestResult_NotFound) {
    Queue(*m_renderPackages, m_tile, eTileDataType_Landmark,
          std::make_shared<KxMapLandmarkBuilder>(m_renderInterface, m_tile, nullptr, GetTicket()));
  }
  SetTileStateFor(m_tile, eTileDataType_Landmark, m_tally.Result(), m_tally.Refused());
}
