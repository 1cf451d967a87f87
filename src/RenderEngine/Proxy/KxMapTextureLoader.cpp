/*
 * Creates textures and gets their pixels to the upload queue, from a path, a URL or bytes in
 * memory. A path is looked up in the cache first and otherwise fetched by a KxMapTextureData
 * request, which queues the decoded image itself; bytes in memory are checked and queued directly.
 * Either way the caller holds the texture before its pixels are uploaded. The cache, the pending
 * requests and the list of textures made share m_lock. Pump must be called regularly, as it drives
 * the queue and drops entries that have ended.
 */
#include "RenderEngine/Proxy/KxMapTextureLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapTextureData.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::Graphics::eColorFormat;
using Kx::Graphics::eSamplerAddressMode;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapTextureLoader");

namespace {

// The configured uploads per frame; the key holds a double, and only a finite
// value in range converts to an unsigned count.
uint32_t UploadBudget(const KxMapConf& conf) {
  const double speed = conf.GetParam<double>("texture_load_speed").GetOr(5);
  // Written as a negated comparison so that NaN, for which every comparison is false, is caught
  // together with negative values.
  if (!(speed >= 0)) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapTextureLoader: texture_load_speed " << speed
                                      << " is not a count; no textures will upload";
    return 0;
  }
  // Fractions are cut off, so 2.7 allows 2 uploads and 0.5 allows none. Infinity and other huge
  // values stop at UINT32_MAX, since converting them directly would be undefined.
  return speed >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(speed);
}

}  // namespace

// conf must not be null, as it is read right here. proxyFactory may be null: loads by path then
// return a texture that no request fills. The upload budget is worked out once, at construction.
KxMapTextureLoader::KxMapTextureLoader(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                                       const std::shared_ptr<KxMapConf>& conf)
    : m_mipPolicy(conf->GetParam<std::string>("mipmap")),
      m_proxyFactory(proxyFactory),
      m_queue(std::make_shared<KxMapTextureLoaderQueue>(UploadBudget(*conf))),
      m_conf(conf),
      m_renderInterface(renderInterface) {}

KxMapTextureLoader::~KxMapTextureLoader() = default;

// The match is exact, including case. Any other text is logged and turns mipmaps off rather than
// stopping the load.
KxMapTexture::eMipPolicy KxMapTextureLoader::GetMipPolicy(const std::string& text) {
  if (text == "hardware") return KxMapTexture::eMipPolicy_Hardware;
  if (text == "software") return KxMapTexture::eMipPolicy_Software;
  if (text == "software_on_update") return KxMapTexture::eMipPolicy_SoftwareOnUpdate;
  if (text == "disable") return KxMapTexture::eMipPolicy_Disable;
  KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::GetMipPolicy(\"" << text
                                  << "\"): invalid policy\n"
                                  << "valid options: hardware_only/software_only/software_fallback/disable";
  return KxMapTexture::eMipPolicy_Disable;
}

// Relabels a terrain image that decoded as Alpha8 but carries two bytes a pixel, so that both
// bytes count as channels. At 256 x 256 that takes 131072 bytes; with 65536 there is one byte a
// sample and the result is false. Images of other types or formats pass untouched with true. The
// product is formed in 64 bits so that large dimensions cannot wrap.
bool KxMapTextureLoader::AdjustTerrainFormat(KxBitmap& bitmap, eTileDataType type) {
  if (type != eTileDataType_Terrain || bitmap.GetFormat() != Kx::Graphics::eColorFormat_Alpha8) return true;
  if (uint64_t(bitmap.GetSize()) != 2ull * bitmap.GetWidth() * bitmap.GetHeight()) return false;
  bitmap.SetFormat(Kx::Graphics::eColorFormat_LuminanceAlpha);
  return true;
}

// The configured policy matters only to textures that ask for mipmaps; the others get Disable
// without the setting being parsed.
KxMapTexture::eMipPolicy KxMapTextureLoader::PolicyFor(bool mipmap) const {
  return mipmap ? GetMipPolicy(m_mipPolicy.GetOr("")) : KxMapTexture::eMipPolicy_Disable;
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::NewTexture(bool mipmap, eSamplerAddressMode mode,
                                                             eTileDataType type, KxMapTexture::eRestore restore) {
  // Only textures of type eTileDataType_End keep the restore mode the caller passed; every other
  // type is forced to None.
  if (type != eTileDataType_End) restore = KxMapTexture::eRestore_None;
  auto texture = std::make_shared<KxMapTexture>(m_renderInterface, PolicyFor(mipmap), mode, PersistRawData(type),
                                                m_queue->Graveyard(), restore);
  std::unique_lock<std::shared_mutex> lock(m_lock);
  // Expired entries are swept out only once the list has outgrown twice its size after the last
  // sweep plus 64, which keeps the average cost per texture constant. With 100 left after a sweep,
  // the next one comes when the list holds more than 264.
  if (m_made.size() > 2 * m_madeAfterSweep + 64) {
    m_made.erase(std::remove_if(m_made.begin(), m_made.end(), [](const auto& made) { return made.expired(); }),
                 m_made.end());
    m_madeAfterSweep = m_made.size();
  }
  m_made.push_back(texture);
  return texture;
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoadTarget(uint32_t width, uint32_t height) {
  const std::optional<uint32_t> bytes = KxRgbaBytes(width, height);
  // The allocation is tried only when a byte count exists, so an empty optional is never
  // dereferenced. Dimensions without a count and a failed allocation both end in the null return
  // below.
  KxByteArray zeros = bytes ? KxAllocateBytes(*bytes, true) : nullptr;
  if (!zeros) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoadTarget: no " << width << " x " << height
                                    << " target; too large";
    return nullptr;
  }
  auto bitmap = std::make_shared<KxBitmap>(zeros, *bytes, width, height, eColorFormat::eColorFormat_RGBA,
                                           std::vector<uint32_t>{0});
  std::shared_ptr<KxMapTexture> texture = NewTexture(false, Kx::Graphics::eSamplerAddressMode_Clamp,
                                                     eTileDataType_End, KxMapTexture::eRestore_Blank);
  // The blank pixels take the same way as any image, so the returned texture is not uploaded yet.
  m_queue->EnqueueLoad(texture, bitmap, false);
  return texture;
}

void KxMapTextureLoader::RestoreInCurrentContext() {
  // Strong references are gathered under the lock and used after it is released, so textures
  // cannot vanish during the loop and neither LeaveContext nor the queue is called with m_lock
  // held. Textures for which LeaveContext returns no bitmap are not queued again.
  std::vector<std::shared_ptr<KxMapTexture>> textures;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const auto& made : m_made) {
      if (auto texture = made.lock()) textures.push_back(std::move(texture));
    }
  }
  for (const std::shared_ptr<KxMapTexture>& texture : textures) {
    if (std::shared_ptr<KxBitmap> bitmap = texture->LeaveContext()) m_queue->EnqueueLoad(texture, bitmap, false);
  }
}

const std::shared_ptr<KxMapMissingTextures>& KxMapTextureLoader::MissingFrom(
    const std::shared_ptr<IKxMapResourceProxy>& proxy) {
  std::lock_guard<std::mutex> lock(m_missingLock);
  // Names found missing hold only for the proxy they were asked of, so a different proxy empties
  // the list. The stored pointer serves for comparison only.
  if (proxy.get() != m_missingFrom) {
    m_missing->Clear();
    m_missingFrom = proxy.get();
  }
  return m_missing;
}

// Hits and plain misses need just the shared lock. Only an expired entry goes on to the exclusive
// one, and since a std::shared_mutex cannot be upgraded, the lock is let go in between and the
// lookup has to be repeated.
std::shared_ptr<KxMapTexture> KxMapTextureLoader::CachedTexture(const std::string& path) {
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_textureCache.find(path);
    if (it == m_textureCache.end()) return nullptr;
    if (auto texture = it->second.lock()) return texture;
  }
  std::unique_lock<std::shared_mutex> lock(m_lock);
  auto it = m_textureCache.find(path);
  if (it != m_textureCache.end()) {
    // Another thread may have stored a live texture since.
    if (auto texture = it->second.lock()) return texture;
    m_textureCache.erase(it);
  }
  return nullptr;
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoad(const char* path, eColorFormat format, bool mipmap,
                                                            eSamplerAddressMode mode, std::weak_ptr<KxMapTile> tile,
                                                            eTileDataType type, const KxMapTileOwner& owner) {
  if (!path || !*path) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapTextureLoader::AsyncLoad: empty texture path";
    return nullptr;
  }
  if (auto cached = CachedTexture(path)) {
    // The cached texture may still be loading on behalf of other tiles, so the new asker joins
    // that work instead of starting a second fetch.
    AddOwner(cached, owner);
    return cached;
  }

  std::shared_ptr<KxMapTexture> texture = NewTexture(mipmap, mode, type);
  std::shared_ptr<IKxMapResourceProxy> proxy = m_proxyFactory ? m_proxyFactory->GetResourceProxy() : nullptr;
  if (!proxy) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapTextureLoader::AsyncLoad: Called without valid Resource Proxy.\n";
    // The texture is not put in the cache, so a later call for the same path tries again once
    // there is a proxy.
    return texture;
  }
  // A file of the resources found missing stays missing while the same
  // resources are read; a URL's server may have it later. A tile asking
  // learns the outcome from the request, so it asks.
  const bool resource = std::strstr(path, "://") == nullptr;
  if (resource && tile.expired() && MissingFrom(proxy)->Has(path)) {
    // Answers with a failed texture without a fetch. It stays out of the cache too, so the list of
    // missing names alone decides about the next call.
    texture->SetFailed();
    return texture;
  }
  auto request = std::make_shared<KxMapTextureData>(m_queue, texture, path, format, tile, type,
                                                    ForceGrayscaleToRGB(type), owner);
  if (resource) request->RememberMissing(MissingFrom(proxy));
  {
    // Registered before the request is sent, so that a cancel or a second asker can find it as
    // soon as it runs. The lock is released before the proxy is called. The map holds the texture
    // strongly but the request weakly, so an entry does not keep a finished request alive.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_textureCache[path] = texture;
    m_pendingRequests[texture] = request;
  }
  proxy->RequestResource(request, 10);
  return texture;
}

// The argument type chooses the meaning: a std::string is a name inside the textures folder, while
// a const char* is a complete path or URL.
std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoad(const std::string& name, eColorFormat format,
                                                            bool mipmap, eSamplerAddressMode mode,
                                                            std::weak_ptr<KxMapTile> tile, eTileDataType type,
                                                            const KxMapTileOwner& owner) {
  if (name.empty()) return nullptr;
  // Icon and sign names come from the host and from tiles: one that could
  // leave the texture folder or become a network fetch is never requested.
  if (!KxMapConfigData::IsSafeResourceName(name, "texture name")) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoad: texture name refused; not loaded";
    return nullptr;
  }
  // The cache key is the prefixed path, so the name "a.png" and the full path "textures/a.png"
  // share one texture.
  return AsyncLoad(("textures/" + name).c_str(), format, mipmap, mode, tile, type, owner);
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoadURL(const std::string& url, eColorFormat format,
                                                               bool mipmap, eSamplerAddressMode mode,
                                                               std::weak_ptr<KxMapTile> tile, eTileDataType type,
                                                               const KxMapTileOwner& owner) {
  // c_str() is essential: passing the std::string itself would select the overload for names and
  // put "textures/" before the URL.
  return AsyncLoad(url.c_str(), format, mipmap, mode, tile, type, owner);
}

void KxMapTextureLoader::AddOwner(const std::shared_ptr<KxMapTexture>& texture, const KxMapTileOwner& owner) {
  // A loaded or failed texture has no work left that an owner could join.
  if (!texture || texture->IsLoaded() || texture->Failed()) return;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // The request and its queued upload share one owner.
    const auto pending = m_pendingRequests.find(texture);
    const std::shared_ptr<KxMapTextureData> request =
        pending == m_pendingRequests.end() ? nullptr : pending->second.lock();
    if (request) {
      request->Owner().Join(owner);
      return;
    }
  }
  // The request has ended (and may be forgotten); its upload may still wait.
  m_queue->JoinOwner(texture, owner);
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoad(const KxByteArray& data, uint32_t size, uint32_t width,
                                                            uint32_t height, eColorFormat format, bool mipmap,
                                                            eSamplerAddressMode mode, bool clearable,
                                                            eTileDataType type, const KxMapTileOwner& owner) {
  std::shared_ptr<KxBitmap> bitmap;
  // A height of 0 says that the data is an encoded image, whose size comes from decoding; the
  // width is then ignored. Any other height means raw pixels in the given format.
  if (height == 0) {
    KxImageResult decoded = KxDecodeImage(data, size, false);
    if (decoded.first != eKxImageStatus_Success) return nullptr;
    bitmap = decoded.second;
    if (!AdjustTerrainFormat(*bitmap, type)) {
      KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoad: a heightmap of one byte a sample; not loaded";
      return nullptr;
    }
  } else {
    // The caller's size must cover the pixels its width and height claim.
    const std::optional<uint64_t> needed = KxLevelBytes(width, height, format);
    // The test for an empty optional comes first because the others dereference it. If an image
    // needs 262144 bytes, a size of 262143 is refused and one of 300000 accepted. Passing also
    // bounds the need by size, a uint32_t, so the narrowing cast below loses nothing.
    if (!needed || (*needed > 0 && !data) || size < *needed) {
      KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoad: " << size << " bytes for a " << width
                                      << "x" << height << " image of format " << static_cast<int>(format)
                                      << " that needs " << (needed ? std::to_string(*needed) : "a known format")
                                      << "; not loaded";
      return nullptr;
    }
    // Only the pixels the image covers; a longer buffer's tail is ignored.
    bitmap = std::make_shared<KxBitmap>(data, static_cast<uint32_t>(*needed), width, height, format,
                                        std::vector<uint32_t>{0});
  }
  std::shared_ptr<KxMapTexture> texture = NewTexture(mipmap, mode, type);
  // Images from memory have no path, so they are neither cached nor pending: each call makes its
  // own texture, and CancelAsyncLoad finds no entry for it.
  m_queue->EnqueueLoad(texture, bitmap, clearable, owner);
  return texture;
}

std::shared_ptr<KxMapTexture> KxMapTextureLoader::AsyncLoad(const uint8_t* data, uint32_t size, uint32_t width,
                                                            uint32_t height, eColorFormat format, bool mipmap,
                                                            eSamplerAddressMode mode, bool clearable,
                                                            eTileDataType type, const KxMapTileOwner& owner) {
  if (!data && size > 0) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoad: no bytes behind a size of " << size;
    return nullptr;
  }
  // The bytes are copied, so the caller may release its buffer on return. Zero filling is not
  // requested because the copy overwrites the whole block.
  KxByteArray copy = KxAllocateBytes(size, false);
  if (!copy) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTextureLoader::AsyncLoad: out of memory for " << size << " bytes";
    return nullptr;
  }
  // memcpy must not be given a null pointer even for zero bytes, and data may be null when size is
  // 0.
  if (size > 0) std::memcpy(copy.get(), data, size);
  return AsyncLoad(copy, size, width, height, format, mipmap, mode, clearable, type, owner);
}

void KxMapTextureLoader::CancelAsyncLoad(const std::shared_ptr<KxMapTexture>& texture) {
  std::shared_ptr<KxMapTextureData> request;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_pendingRequests.find(texture);
    // Without an entry there is nothing to cancel. An entry whose request has already ended still
    // goes on, because its bitmap may be waiting in the queue.
    if (it == m_pendingRequests.end()) return;
    request = it->second.lock();
  }
  // A request still running delivers nothing once cancelled.
  if (request) {
    // This must come before the unload below. Once Cancel returns, the request can queue nothing
    // more, so the unload catches whatever was queued earlier; the other way round, a bitmap could
    // slip in between the two.
    request->Cancel();
    if (auto proxy = m_proxyFactory ? m_proxyFactory->GetResourceProxy() : nullptr) {
      proxy->CancelRequest(request);
    }
  }
  // A bitmap the request delivered before the cancel is withdrawn.
  m_queue->EnqueueUnload(texture);
  // The cache is keyed by path, so the texture has to be searched for by value. With its entry
  // gone, the next load of that path starts a new fetch. The pending entry stays until Pump finds
  // its request expired.
  std::unique_lock<std::shared_mutex> lock(m_lock);
  for (auto it = m_textureCache.begin(); it != m_textureCache.end();) {
    if (it->second.lock() == texture) {
      it = m_textureCache.erase(it);
    } else {
      ++it;
    }
  }
}

// Works on a snapshot because CancelAsyncLoad takes m_lock itself, in the end exclusively, and
// would deadlock if called while the lock is held here. The weak pointers returned do not keep the
// requests alive.
std::vector<std::weak_ptr<const void>> KxMapTextureLoader::CancelAll() {
  std::vector<std::shared_ptr<KxMapTexture>> textures;
  // A request found alive here and let go of meanwhile goes on this thread.
  std::vector<std::shared_ptr<KxMapTextureData>> alive;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const auto& [texture, request] : m_pendingRequests) {
      std::shared_ptr<KxMapTextureData> data = request.lock();
      if (!data) continue;
      textures.push_back(texture);
      alive.push_back(std::move(data));
    }
  }
  for (const std::shared_ptr<KxMapTexture>& texture : textures) CancelAsyncLoad(texture);
  std::vector<std::weak_ptr<const void>> lives;
  for (const auto& data : alive) lives.push_back(data->Life());
  return lives;
}

void KxMapTextureLoader::Pump() {
  // The queue runs before m_lock is taken, so uploads do not block threads that are asking for
  // textures.
  m_queue->Pump();
  std::unique_lock<std::shared_mutex> lock(m_lock);
  for (auto it = m_pendingRequests.begin(); it != m_pendingRequests.end();) {
    // Erasing the entry also gives up the map's strong reference to the texture, which otherwise
    // outlives its users until this pass.
    it = it->second.expired() ? m_pendingRequests.erase(it) : std::next(it);
  }
  for (auto it = m_textureCache.begin(); it != m_textureCache.end();) {
    std::shared_ptr<KxMapTexture> texture = it->second.lock();
    // Failed textures leave the cache along with expired ones, so asking for the path again makes
    // a new attempt instead of returning the failure.
    it = !texture || texture->Failed() ? m_textureCache.erase(it) : std::next(it);
  }
}

// Only the queue is emptied; cached textures and running requests stay as they are.
void KxMapTextureLoader::Clear() { m_queue->Clear(); }

// True when neither a waiting upload nor a living request concerns what is needed; work for other
// owners does not count. Requests that have ended are passed over even if Pump has not removed
// them yet, and with nothing being fetched the final test is true.
bool KxMapTextureLoader::IsIdle(const KxMapTileOwner::Needed& needed) const {
  if (m_queue->WaitsToLoad(needed)) return false;
  std::vector<KxMapTileOwner> fetching;
  {
    std::shared_lock<std::shared_mutex> lock(m_lock);
    for (const auto& pending : m_pendingRequests) {
      if (const std::shared_ptr<KxMapTextureData> request = pending.second.lock())
        fetching.push_back(request->Owner());
    }
  }
  // The view's test runs outside the lock.
  return std::none_of(fetching.begin(), fetching.end(),
                      [&needed](const KxMapTileOwner& owner) { return owner.Concerns(needed); });
}
