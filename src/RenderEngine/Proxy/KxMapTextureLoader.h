#pragma once
// The engine's one source of textures. Any thread asks by resource path, name,
// URL or bytes in memory and gets an unloaded texture at once; files and URLs
// are fetched and decoded on the data sources' workers, and the rendering
// thread uploads a few decoded bitmaps a frame (Pump). Textures fetched by
// path are shared while anyone holds them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTileOwner.h"
#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapMissingTextures.h"

class IKxMapProxyFactory;
class IKxMapResourceProxy;
class KxMapConf;
class KxMapTextureData;
class KxMapTextureLoaderQueue;
class KxMapTile;

class KxMapTextureLoader {
 public:
  // Reads "mipmap" and "texture_load_speed" from the engine configuration.
  KxMapTextureLoader(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                     const std::shared_ptr<IKxMapProxyFactory>& proxyFactory,
                     const std::shared_ptr<KxMapConf>& conf);
  ~KxMapTextureLoader();
  KxMapTextureLoader(const KxMapTextureLoader&) = delete;
  KxMapTextureLoader& operator=(const KxMapTextureLoader&) = delete;

  // The texture of a resource path, shared with earlier requests while it
  // lives. The format argument has no effect: the image decides. Mipmap
  // false disables mip chains; true uses the configured policy. Empty for an
  // empty path. `tile` learns the outcome as its state of `type`; `owner`
  // is whom the fetch and upload are for: a caller that gets a texture still
  // on its way joins its owners (AddOwner).
  std::shared_ptr<KxMapTexture> AsyncLoad(const char* path, Kx::Graphics::eColorFormat format, bool mipmap,
                                          Kx::Graphics::eSamplerAddressMode mode, std::weak_ptr<KxMapTile> tile,
                                          eTileDataType type, const KxMapTileOwner& owner = {});
  // "textures/" + name; empty for an empty name, and empty with an error line
  // for a name with a ".." component, a NUL or "://".
  std::shared_ptr<KxMapTexture> AsyncLoad(const std::string& name, Kx::Graphics::eColorFormat format,
                                          bool mipmap, Kx::Graphics::eSamplerAddressMode mode,
                                          std::weak_ptr<KxMapTile> tile, eTileDataType type,
                                          const KxMapTileOwner& owner = {});
  std::shared_ptr<KxMapTexture> AsyncLoadURL(const std::string& url, Kx::Graphics::eColorFormat format,
                                             bool mipmap, Kx::Graphics::eSamplerAddressMode mode,
                                             std::weak_ptr<KxMapTile> tile, eTileDataType type,
                                             const KxMapTileOwner& owner = {});
  // The fetch or upload of a texture obtained by path, while one is still
  // on its way, is for `owner` too. Nothing for a texture that is up or
  // failed, or was not obtained by path.
  void AddOwner(const std::shared_ptr<KxMapTexture>& texture, const KxMapTileOwner& owner);
  // A texture from bytes in memory, never cached. Height 0: an encoded image,
  // decoded here (empty when no decoder accepts it). Otherwise raw pixels of
  // width x height in `format`, refused (empty) when size is below what they
  // need. `owner`: the tile the texture is for, if any.
  std::shared_ptr<KxMapTexture> AsyncLoad(const KxByteArray& data, uint32_t size, uint32_t width,
                                          uint32_t height, Kx::Graphics::eColorFormat format, bool mipmap,
                                          Kx::Graphics::eSamplerAddressMode mode, bool clearable,
                                          eTileDataType type, const KxMapTileOwner& owner = {});
  // Copies the bytes first.
  std::shared_ptr<KxMapTexture> AsyncLoad(const uint8_t* data, uint32_t size, uint32_t width, uint32_t height,
                                          Kx::Graphics::eColorFormat format, bool mipmap,
                                          Kx::Graphics::eSamplerAddressMode mode, bool clearable,
                                          eTileDataType type, const KxMapTileOwner& owner = {});
  // An RGBA target of that size to draw into, zeroed, without mips, clamped,
  // of no tile; in a new GL context it is zeroed again rather than kept.
  // Empty, with an error line, for a size whose bytes exceed 32 bits.
  std::shared_ptr<KxMapTexture> AsyncLoadTarget(uint32_t width, uint32_t height);

  // Rendering thread, once the device draws in another GL context: every
  // texture loaded in the old one queues its upload in the new one (its
  // image, or zeros for a target); a tile's texture stays unloaded, its tile
  // being loaded again.
  void RestoreInCurrentContext();

  // Abandons the load of a texture obtained by path: its request is
  // withdrawn, an upload already queued is dropped, and the path's cache
  // entry forgotten, so the texture never loads.
  void CancelAsyncLoad(const std::shared_ptr<KxMapTexture>& texture);
  // The engine's teardown: withdraws every path load still at the data
  // sources. Returns the lives of the withdrawn requests
  // (KxMapDataRequest::Life), so the caller can wait until the sources have
  // let go of them and of all they hold.
  std::vector<std::weak_ptr<const void>> CancelAll();
  // Rendering thread, once a frame: the queue's releases and uploads, then
  // forgets finished requests and expired or failed textures.
  void Pump();
  // Drops queued uploads marked clearable.
  void Clear();
  // Nothing a view needing the tiles `needed` names waits for is fetched or
  // waits for its upload: fetches and uploads count when they are of no
  // tile or of a tile the view needs.
  bool IsIdle(const KxMapTileOwner::Needed& needed) const;

  // The policy a text names; any other text is logged and disables mips.
  static KxMapTexture::eMipPolicy GetMipPolicy(const std::string& text);
  // Decoded heightmaps of one 16-bit sample a pixel come as format 0 with
  // two bytes a pixel: they are relabelled two-byte texels. False for a
  // format-0 terrain image of any other size (an 8-bit grey image), which
  // would be read as twice its bytes.
  static bool AdjustTerrainFormat(KxBitmap& bitmap, eTileDataType type);

  const std::shared_ptr<KxMapTextureLoaderQueue>& GetQueue() const { return m_queue; }

 private:
  KxMapTexture::eMipPolicy PolicyFor(bool mipmap) const;
  // A texture of no tile keeps its image for a new GL context, unless the
  // restore policy says otherwise; a tile's keeps nothing.
  std::shared_ptr<KxMapTexture> NewTexture(bool mipmap, Kx::Graphics::eSamplerAddressMode mode, eTileDataType type,
                                           KxMapTexture::eRestore restore = KxMapTexture::eRestore_Source);
  std::shared_ptr<KxMapTexture> CachedTexture(const std::string& path);
  // The files found missing among the resources of that proxy; forgotten
  // when the data sources give another.
  const std::shared_ptr<KxMapMissingTextures>& MissingFrom(const std::shared_ptr<IKxMapResourceProxy>& proxy);

  KxMapConfHandle<std::string> m_mipPolicy;
  std::shared_ptr<IKxMapProxyFactory> m_proxyFactory;
  std::shared_ptr<KxMapTextureLoaderQueue> m_queue;
  mutable std::shared_mutex m_lock;
  std::map<std::shared_ptr<KxMapTexture>, std::weak_ptr<KxMapTextureData>> m_pendingRequests;
  std::map<std::string, std::weak_ptr<KxMapTexture>> m_textureCache;
  // Every texture made, for a new GL context; the expired ones are swept
  // once the list has doubled since the last sweep.
  std::vector<std::weak_ptr<KxMapTexture>> m_made;
  size_t m_madeAfterSweep = 0;
  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::mutex m_missingLock;
  const std::shared_ptr<KxMapMissingTextures> m_missing = std::make_shared<KxMapMissingTextures>();
  const IKxMapResourceProxy* m_missingFrom = nullptr;  // compared only, never used
};
