#pragma once
// The engine's texture: one GPU texture with its sampler, its mip policy and
// the matrix that maps the image's own coordinates into the (possibly padded)
// GPU texture. Created unloaded on any thread; loaded on the rendering thread.
// Terrain textures keep their decoded samples for elevation reads on the CPU.
// Once the device draws in another GL context, a texture is loaded again
// there as its restore policy says.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderInterface/ColorFormat.h"
#include "RenderInterface/RenderTypes.h"
#include "foundation/Math/Matrix.h"

class KxBitmap;
class KxMapTextureGraveyard;

namespace Kx {
namespace Graphics {
class RenderInterface;
class SamplerState;
class Texture;
}  // namespace Graphics
}  // namespace Kx

class KxMapTexture {
 public:
  // Who builds the mip chain: at creation, and when a region is updated.
  enum eMipPolicy {
    eMipPolicy_Hardware = 0,          // the GPU, both times
    eMipPolicy_Software = 1,          // the CPU, both times
    eMipPolicy_SoftwareOnUpdate = 2,  // the GPU at creation, the CPU on update
    eMipPolicy_Disable = 3,           // no chain; any size is kept as it is
  };

  // What a texture loaded in a GL context the device has left loads in the
  // new one.
  enum eRestore {
    eRestore_None,    // nothing: a tile's texture, which its tile loads again
    eRestore_Source,  // the image it was loaded from, kept for this
    eRestore_Blank,   // zeros of its size: a target that is drawn into
  };

  // A texture whose upload of `bitmap` is pending (Init uploads it), sampled
  // nearest.
  KxMapTexture(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
               const std::shared_ptr<KxBitmap>& bitmap, eMipPolicy policy,
               Kx::Graphics::eSamplerAddressMode mode, bool keepRaw,
               const std::weak_ptr<KxMapTextureGraveyard>& graveyard = {}, eRestore restore = eRestore_None);
  // An empty RGBA texture, sampled linearly: the form the loader makes.
  KxMapTexture(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
               eMipPolicy policy, Kx::Graphics::eSamplerAddressMode mode, bool keepRaw,
               const std::weak_ptr<KxMapTextureGraveyard>& graveyard = {}, eRestore restore = eRestore_None);
  // Takes the loaded size off the statistics. The GPU objects go to the
  // graveyard when there is one, so that they are deleted on the rendering
  // thread whichever thread drops the last reference; without one they are
  // released here.
  ~KxMapTexture();
  KxMapTexture(const KxMapTexture&) = delete;
  KxMapTexture& operator=(const KxMapTexture&) = delete;

  // Rendering thread. Uploads the bitmap; an empty one is ignored. Images that
  // may carry mips are padded into a power-of-two square, the image in its
  // lower-left corner, and the texture matrix scaled to address the image.
  void Load(const std::shared_ptr<KxBitmap>& bitmap);
  // Rendering thread: uploads a bitmap given at construction, once.
  void Init();
  // Rendering thread, once the device draws in another GL context: a
  // texture loaded in the old one lets its GPU texture go and reads as not
  // loaded. Returns what to load in the new one (eRestore), or nothing.
  std::shared_ptr<KxBitmap> LeaveContext();
  void StartUsing() { Init(); }
  void StopUsing() {}
  // Rendering thread: writes the bitmap at (x, y) of a loaded texture.
  void Update(const std::shared_ptr<KxBitmap>& bitmap, uint32_t x, uint32_t y);
  // Rendering thread: writes levels made by the caller into a loaded
  // texture, level 0 w x h texels of `format` at (x, y), each next one
  // halved in size and position; every other texel of every level stays as
  // it is, whatever the mip policy (a texture without mips takes level 0
  // only). The position and size must stay whole at each level given.
  void UpdateLevels(const std::vector<std::vector<uint8_t>>& levels, uint32_t w, uint32_t h,
                    Kx::Graphics::eColorFormat format, uint32_t x, uint32_t y);

  uint32_t SizeInBytes() const { return m_sizeInBytes.load(std::memory_order_acquire); }
  bool IsLoaded() const { return SizeInBytes() != 0; }
  bool Failed() const { return m_failed.load(std::memory_order_acquire); }
  void SetFailed() { m_failed.store(true, std::memory_order_release); }

  // The texture matrix times the map of [0, 1] x [0, 1] onto [s0, s1] x [t0, t1]
  // of the image: addresses one icon of an atlas.
  Kx::math::Matrix<float> GetSubTextureMatrix(float s0, float s1, float t0, float t1) const;

  // CPU sampling of the kept image (heightmaps: n bytes a sample, most
  // significant first). Access reads the sample at (x, y) divided by
  // divisor; a position outside the kept image is logged and reads 0.
  double Access(int x, int y, int n, float divisor) const;
  // Bilinear sample at (s, t) in [0, 1], normalised to [0, 1]; 0 without a
  // kept image or for non-finite coordinates.
  float GetNormalizedPixelValue(float s, float t) const;
  // Appends every kept sample in memory order, normalised; false without a
  // kept image.
  bool GetNormalizedPixelVector(std::vector<float>& out) const;

  // GPU bytes of a w x h texture of format f, with a full mip chain adding a third.
  static uint32_t SizeOf(uint32_t w, uint32_t h, Kx::Graphics::eColorFormat f, bool mipmapped);
  // 256^n for n = 0..4.
  static float Normalizer(int n);
  // A zoom by 2^n about the texture centre.
  static Kx::math::Matrix<float> BuildScaleMatrix(uint32_t n);

  // Read by the renderers on the rendering thread.
  const std::shared_ptr<Kx::Graphics::Texture>& GetTexture() const { return m_texture; }
  const std::shared_ptr<Kx::Graphics::SamplerState>& GetSampler() const { return m_sampler; }
  const Kx::math::Matrix<float>& GetTextureMatrix() const { return m_textureMatrix; }
  // Rendering thread: how its users' coordinates map onto the texture. An
  // off-screen target's texture is addressed the way the device lays out
  // what was rendered into it, the glyph atlas in steps of its own.
  void SetTextureMatrix(const Kx::math::Matrix<float>& matrix) { m_textureMatrix = matrix; }
  const Kx::Graphics::Texture2DParam& GetParam() const { return m_param; }
  eMipPolicy GetMipPolicy() const { return m_mipPolicy; }
  uint32_t GetImageWidth() const { return m_imageWidth; }
  uint32_t GetImageHeight() const { return m_imageHeight; }
  uint32_t GetContentWidth() const { return m_contentWidth; }
  uint32_t GetContentHeight() const { return m_contentHeight; }
  // The pending bitmap, or the kept image after upload.
  const std::shared_ptr<KxBitmap>& GetBitmap() const { return m_bitmap; }

 private:
  void CreateSampler(uint32_t filter, Kx::Graphics::eSamplerAddressMode mode);
  void SetMipFlags();
  void LoadCompressed(const KxBitmap& bitmap);
  void LoadUncompressed(const std::shared_ptr<KxBitmap>& bitmap);
  // Records the loaded size in the statistics, replacing an earlier load's.
  void SetLoadedSize(uint32_t bytes);
  // The GPU refused the texture: it stays unloaded and reads as failed.
  void UploadFailed(const char* what);

  bool m_pendingUpload;
  std::atomic<uint32_t> m_sizeInBytes;
  eMipPolicy m_mipPolicy;
  Kx::Graphics::eSamplerAddressMode m_addressMode;
  Kx::math::Matrix<float> m_textureMatrix;
  std::shared_ptr<KxBitmap> m_bitmap;
  uint32_t m_imageWidth;
  uint32_t m_imageHeight;
  uint32_t m_contentWidth;
  uint32_t m_contentHeight;
  std::atomic<bool> m_failed;
  bool m_keepRawData;
  std::shared_ptr<Kx::Graphics::Texture> m_texture;
  // The device's context generation when m_texture was made.
  uint64_t m_loadedGeneration = 0;
  eRestore m_restore;
  // What was loaded last, kept for eRestore_Source.
  std::shared_ptr<KxBitmap> m_source;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<Kx::Graphics::SamplerState> m_sampler;
  Kx::Graphics::Texture2DParam m_param;
  std::weak_ptr<KxMapTextureGraveyard> m_graveyard;
};

// Components of one sample of the uncompressed formats 0, 2, 3 and 4; any
// other format is logged and gives 0.
uint32_t KxFromColorFormatToComponentCount(Kx::Graphics::eColorFormat f);

// Appends to levels, whose last entry is a w x h level of bytesPerPixel
// bytes a pixel, its halved levels down to 1 x 1: each byte the rounded mean
// of its 2 x 2 block (2 x 1 or 1 x 2, counted twice, once a side is 1).
void KxAppendMipChain(std::vector<std::vector<uint8_t>>& levels, uint32_t w, uint32_t h,
                      uint32_t bytesPerPixel);
