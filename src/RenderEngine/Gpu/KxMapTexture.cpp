/*
 * Uploads bitmaps as GPU textures, rewrites regions of them and reads samples from a kept image on
 * the CPU. A bitmap given at construction waits for Init, which StartUsing and both update methods
 * call first; Load then takes a compressed or an uncompressed path. Success ends in SetLoadedSize,
 * whose non-zero size is what IsLoaded tests, and failure in UploadFailed. After a context change
 * LeaveContext drops the texture and may return a bitmap, which the caller has to load.
 */
#include "RenderEngine/Gpu/KxMapTexture.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTextureGraveyard.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Graphics::eColorFormat;
using Kx::Graphics::eSamplerAddressMode;
using Kx::math::Matrix;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapTexture");

namespace {

// The smallest power of two not below n (1 for 0); n is at most 2^31 here.
uint64_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The 2D map of [0, 1]^2 onto [s0, s1] x [t0, t1].
Matrix<float> ScaleTranslate(float sx, float sy, float tx, float ty) {
  // The translation is written straight into the elements, so kind is set by hand to match. With
  // s0 = 0.25 and s1 = 0.5, scale and shift are both 0.25: 0 maps to 0.25 and 1 to 0.5.
  Matrix<float> m(Kx::math::Scale<float>(sx, sy, 1));
  m.m[12] = tx;
  m.m[13] = ty;
  m.kind = Kx::math::matrix_type::ScaleTranslate;
  return m;
}

}  // namespace

KxMapTexture::KxMapTexture(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           const std::shared_ptr<KxBitmap>& bitmap, eMipPolicy policy,
                           eSamplerAddressMode mode, bool keepRaw,
                           const std::weak_ptr<KxMapTextureGraveyard>& graveyard, eRestore restore)
    : KxMapTexture(renderInterface, policy, mode, keepRaw, graveyard, restore) {
  m_pendingUpload = bitmap != nullptr;
  m_bitmap = bitmap;
  if (bitmap) {
    m_imageWidth = m_param.width = bitmap->GetWidth();
    m_imageHeight = m_param.height = bitmap->GetHeight();
    m_param.format = bitmap->GetFormat();
  }
  // Replaces the linear sampler that the delegated constructor has just made.
  CreateSampler(0, mode);
}

KxMapTexture::KxMapTexture(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                           eMipPolicy policy, eSamplerAddressMode mode, bool keepRaw,
                           const std::weak_ptr<KxMapTextureGraveyard>& graveyard, eRestore restore)
    : m_pendingUpload(false),
      m_sizeInBytes(0),
      m_mipPolicy(policy),
      m_addressMode(mode),
      m_imageWidth(0),
      m_imageHeight(0),
      m_contentWidth(0),
      m_contentHeight(0),
      m_failed(false),
      m_keepRawData(keepRaw),
      m_restore(restore),
      m_renderInterface(renderInterface),
      m_graveyard(graveyard) {
  m_param.format = Kx::Graphics::eColorFormat_RGBA;
  SetMipFlags();
  CreateSampler(1, mode);
}

KxMapTexture::~KxMapTexture() {
  if (m_texture) {
    // Done while m_texture still shows that something was loaded, as the call to Bury empties it.
    // A texture dropped by LeaveContext has already given its size back there.
    KxMapStatistics::Instance()->LogTexture(-static_cast<long long>(SizeInBytes()));
  }
  if (auto graveyard = m_graveyard.lock()) {
    graveyard->Bury(std::move(m_texture), std::move(m_sampler));
  }
}

void KxMapTexture::CreateSampler(uint32_t filter, eSamplerAddressMode mode) {
  if (!m_renderInterface) return;
  Kx::Graphics::SamplerStateParam param;
  param.filter = filter;
  param.addressU = mode;
  param.addressV = mode;
  m_sampler = m_renderInterface->CreateSamplerState(param);
}

void KxMapTexture::SetMipFlags() {
  // Creation and update are flagged apart: Hardware sets both, SoftwareOnUpdate only the first,
  // Software and Disable neither.
  m_param.generateMipmaps =
      m_mipPolicy == eMipPolicy_Hardware || m_mipPolicy == eMipPolicy_SoftwareOnUpdate;
  m_param.generateMipmapsOnUpdate = m_mipPolicy == eMipPolicy_Hardware;
}

// Cheap to repeat, as the flag ends it at once after the first upload. The flag is cleared even
// when Load fails, so a refused bitmap isn't tried again on each use.
void KxMapTexture::Init() {
  if (!m_pendingUpload) return;
  Load(m_bitmap);
  if (!m_keepRawData) m_bitmap.reset();
  m_pendingUpload = false;
}

std::shared_ptr<KxBitmap> KxMapTexture::LeaveContext() {
  // A texture still waiting for Init has no m_texture and keeps its pending upload; one made in
  // the current generation is left as it is.
  if (!m_texture || !m_renderInterface || m_loadedGeneration == m_renderInterface->ContextGeneration())
    return nullptr;
  // Released to the context that made it.
  m_texture.reset();
  SetLoadedSize(0);
  switch (m_restore) {
    case eRestore_Source:
      return m_source;
    case eRestore_Blank: {
      const std::optional<uint64_t> bytes = KxLevelBytes(m_param.width, m_param.height, m_param.format);
      if (!bytes || *bytes > UINT32_MAX) return nullptr;
      KxByteArray zeros = KxAllocateBytes(static_cast<uint32_t>(*bytes), true);
      if (!zeros) return nullptr;
      return std::make_shared<KxBitmap>(zeros, static_cast<uint32_t>(*bytes), m_param.width, m_param.height,
                                        m_param.format, std::vector<uint32_t>{0});
    }
    default:
      return nullptr;
  }
}

// An empty bitmap changes nothing, not even the failed flag. The image size is stored before the
// upload because both paths read it and UploadFailed prints it.
void KxMapTexture::Load(const std::shared_ptr<KxBitmap>& bitmap) {
  if (!bitmap || !bitmap->GetPixels()) return;
  if (!m_renderInterface) {
    UploadFailed("no render interface");
    return;
  }
  if (m_restore == eRestore_Source) m_source = bitmap;
  m_imageWidth = bitmap->GetWidth();
  m_imageHeight = bitmap->GetHeight();
  if (IsCompressedFormat(bitmap->GetFormat())) {
    LoadCompressed(*bitmap);
  } else {
    LoadUncompressed(bitmap);
  }
}

void KxMapTexture::LoadCompressed(const KxBitmap& bitmap) {
  std::vector<std::vector<uint8_t>> levels;
  if (!bitmap.FillSub(levels, 0, 0, 0, 0)) {
    UploadFailed("mip levels outside the image data");
    return;
  }
  m_param.width = bitmap.GetWidth();
  m_param.height = bitmap.GetHeight();
  m_param.format = bitmap.GetFormat();
  std::shared_ptr<Kx::Graphics::Texture> texture =
      m_renderInterface->CreateTexture2D(m_param, levels, m_sampler);
  if (!texture) {
    UploadFailed("the device refused the compressed image");
    return;
  }
  // Replaced only once the device has delivered, so an earlier texture outlives a refused one.
  m_texture = texture;
  m_loadedGeneration = m_renderInterface->ContextGeneration();
  m_textureMatrix = Matrix<float>();
  m_contentWidth = m_imageWidth;
  m_contentHeight = m_imageHeight;
  uint64_t bytes = 0;
  for (const auto& level : levels) bytes += level.size();
  SetLoadedSize(static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)));
}

void KxMapTexture::LoadUncompressed(const std::shared_ptr<KxBitmap>& bitmap) {
  if (!bitmap->HoldsPixels()) {
    UploadFailed("the pixels do not fill the image");
    return;
  }
  if (m_keepRawData) m_bitmap = bitmap;
  const eColorFormat format = bitmap->GetFormat();
  uint32_t gpuWidth = m_imageWidth;
  uint32_t gpuHeight = m_imageHeight;
  // A 300 x 200 image gets side 512, the larger of 512 and 256.
  if (m_mipPolicy != eMipPolicy_Disable) {
    // Every texture that may carry mips is a power-of-two square.
    const uint64_t side = std::max(NextPowerOfTwo(m_imageWidth), NextPowerOfTwo(m_imageHeight));
    // The side is computed in 64 bits because anything above 2^31 rounds up to 2^32, which the
    // 32-bit GPU sizes can't hold.
    if (side > (uint64_t(1) << 31)) {
      UploadFailed("image too large to pad");
      return;
    }
    gpuWidth = gpuHeight = static_cast<uint32_t>(side);
  }
  m_contentWidth = m_imageWidth;
  m_contentHeight = m_imageHeight;

  std::vector<std::vector<uint8_t>> levels;
  if (!bitmap->FillSub(levels, 0, 0, gpuWidth, gpuHeight)) {
    UploadFailed("out of memory for the padded image");
    return;
  }
  // Only Software builds its chain here; SoftwareOnUpdate leaves creation to the GPU. Other levels
  // are dropped first, since halving starts from the last entry, which has to be the full padded
  // level.
  if (m_mipPolicy == eMipPolicy_Software) {
    levels.resize(1);
    KxAppendMipChain(levels, gpuWidth, gpuHeight, KxComponentCount(format));
  }
  Kx::Graphics::Texture2DParam param = m_param;
  param.width = gpuWidth;
  param.height = gpuHeight;
  param.format = format;
  std::shared_ptr<Kx::Graphics::Texture> texture =
      m_renderInterface->CreateTexture2D(param, levels, m_sampler);
  if (!texture) {
    m_param.format = format;
    UploadFailed("the device refused the image");
    return;
  }
  m_param = param;
  m_texture = texture;
  m_loadedGeneration = m_renderInterface->ContextGeneration();
  // The load replaces a matrix given through SetTextureMatrix, so whoever set it has to set it
  // again.
  m_textureMatrix = Matrix<float>();
  if (gpuWidth != m_imageWidth || gpuHeight != m_imageHeight) {
    if (m_mipPolicy != eMipPolicy_Disable && std::max(gpuWidth, gpuHeight) > 64) {
      KX_LOG(s_topic, LogLevel_Warning)
          << "KxMapTexture::Load: Non-power-of-two graphic over 64x64. Please don't do this.\nH:"
          << m_imageHeight << " W:" << m_imageWidth;
    }
    // Shrinks coordinates to the part the image fills: 300 x 200 in 512 x 512 gives scales of
    // about 0.586 and 0.391, so (1, 1) meets the image's far corner, not the padding's.
    m_textureMatrix = Matrix<float>(Kx::math::Scale<float>(float(m_imageWidth) / float(gpuWidth),
                                                           float(m_imageHeight) / float(gpuHeight), 1));
  }
  SetLoadedSize(SizeOf(gpuWidth, gpuHeight, format, m_mipPolicy != eMipPolicy_Disable));
}

void KxMapTexture::SetLoadedSize(uint32_t bytes) {
  // The exchange yields the old size in one atomic step, and only the difference is logged: a
  // reload from 1000 to 400 bytes logs -600.
  const uint32_t previous = m_sizeInBytes.exchange(bytes, std::memory_order_acq_rel);
  KxMapStatistics::Instance()->LogTexture(static_cast<long long>(bytes) - previous);
}

void KxMapTexture::UploadFailed(const char* what) {
  KX_LOG(s_topic, LogLevel_Error) << "KxMapTexture::Load: " << what << " (" << m_imageWidth << "x"
                                  << m_imageHeight << ", format " << int(m_param.format)
                                  << "); texture not loaded";
  SetFailed();
}

void KxMapTexture::Update(const std::shared_ptr<KxBitmap>& bitmap, uint32_t x, uint32_t y) {
  if (!bitmap || !bitmap->GetPixels()) return;
  // A pending image has to be uploaded before a part of it is overwritten; if that fails, the
  // update is dropped.
  Init();
  if (!IsLoaded()) return;
  Kx::Graphics::Texture2DParam param = m_param;
  param.width = bitmap->GetWidth();
  param.height = bitmap->GetHeight();
  std::vector<std::vector<uint8_t>> levels;
  if (!bitmap->FillSub(levels, 0, 0, 0, 0)) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapTexture::Update: mip levels outside the image data";
    return;
  }
  const bool compressed = IsCompressedFormat(bitmap->GetFormat());
  // These two policies alone need a chain from the CPU on update. It is made from the region by
  // itself: 4 x 2 texels give 2 x 1 and 1 x 1.
  if (!compressed &&
      (m_mipPolicy == eMipPolicy_Software || m_mipPolicy == eMipPolicy_SoftwareOnUpdate)) {
    if (!bitmap->HoldsPixels()) {
      KX_LOG(s_topic, LogLevel_Error) << "KxMapTexture::Update: the pixels do not fill the image";
      return;
    }
    levels.resize(1);
    KxAppendMipChain(levels, param.width, param.height, KxComponentCount(bitmap->GetFormat()));
  }
  m_renderInterface->UpdateTexture2D(m_texture, param, levels, x, y);
}

void KxMapTexture::UpdateLevels(const std::vector<std::vector<uint8_t>>& levels, uint32_t w, uint32_t h,
                                eColorFormat format, uint32_t x, uint32_t y) {
  if (levels.empty()) return;
  Init();
  if (!IsLoaded()) return;
  Kx::Graphics::Texture2DParam param = m_param;
  param.width = w;
  param.height = h;
  param.format = format;
  // With the flag left on, as Hardware sets it, the update would rebuild the mips over the
  // caller's levels.
  param.generateMipmapsOnUpdate = false;
  if (m_mipPolicy == eMipPolicy_Disable && levels.size() > 1) {
    m_renderInterface->UpdateTexture2D(m_texture, param, std::vector<std::vector<uint8_t>>(1, levels.front()), x, y);
  } else {
    m_renderInterface->UpdateTexture2D(m_texture, param, levels, x, y);
  }
}

Matrix<float> KxMapTexture::GetSubTextureMatrix(float s0, float s1, float t0, float t1) const {
  // The right-hand map applies first, picking the part of the image; m_textureMatrix then squeezes
  // it into the padded texture. For an image 384 wide in 512 texels with s0 = 0.25 and s1 = 0.5, s
  // = 1 goes to 0.5, then to 0.375.
  return m_textureMatrix * ScaleTranslate(s1 - s0, t1 - t0, s0, t0);
}

double KxMapTexture::Access(int x, int y, int n, float divisor) const {
  // Signed numbers let size - n go below 0 when the image is smaller than one sample. With width 4
  // and n = 2, (1, 2) lies at byte 2 * (4 * 2 + 1) = 18.
  const int64_t size = m_bitmap ? m_bitmap->GetSize() : 0;
  const int64_t offset = int64_t(n) * (int64_t(m_imageWidth) * y + x);
  // Checked against the kept image itself: a padded texture is larger.
  if (!m_bitmap || !m_bitmap->GetPixels() || n < 0 || n > 4 || x < 0 || y < 0 ||
      offset > size - n) {
    KX_LOG(s_topic, LogLevel_Error) << "Out of bounds attempt at access GetNormalizedPixelValue()";
    KX_LOG(s_topic, LogLevel_Error) << "x:" << x << " y:" << y << " ptrAdvance:" << offset
                                    << " size:" << size;
    KX_LOG(s_topic, LogLevel_Error) << "Width:" << m_imageWidth << " Height:" << m_imageHeight;
    assert(false && "KxMapTexture::Access out of bounds");
    return 0;
  }
  const uint8_t* p = m_bitmap->GetPixels().get() + offset;
  uint64_t value = 0;
  // Bytes 0x12 and 0x34 join to 0x1234, or 4660, which divided by Normalizer(2) is about 0.071.
  for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
  return double(value) / divisor;
}

float KxMapTexture::GetNormalizedPixelValue(float s, float t) const {
  // The negated test catches NaN too. Coordinates out of range are only logged here; finite ones
  // go on and are clamped to the image's edge.
  if (!(s >= 0 && s <= 1 && t >= 0 && t <= 1)) {
    KX_LOG(s_topic, LogLevel_Info) << "Invalid texture coordinates in GetNormalizedPixelValue() "
                                   << "s:" << s << " t:" << t;
  }
  if (!m_bitmap || !std::isfinite(s) || !std::isfinite(t) || m_imageWidth == 0 ||
      m_imageHeight == 0) {
    return 0;
  }
  const int n = static_cast<int>(KxFromColorFormatToComponentCount(m_bitmap->GetFormat()));
  if (n == 0) return 0;
  // The first sample sits at 0 and the last at 1, hence size - 1: across 5 samples s = 0.375 gives
  // 1.5, halfway between samples 1 and 2.
  const double fx = double(s) * (m_imageWidth - 1);
  const double fy = double(t) * (m_imageHeight - 1);
  const double floorX = std::floor(fx);
  const double floorY = std::floor(fy);
  // Clamped before the conversion, so far-off coordinates stay defined.
  auto index = [](double v, uint32_t size) {
    return static_cast<int>(std::clamp(v, 0.0, double(size - 1)));
  };
  // At s = 1 the right neighbour would lie one past the row, so both indices clamp to the last
  // sample and the weight u no longer matters.
  const int x0 = index(floorX, m_imageWidth), x1 = index(floorX + 1, m_imageWidth);
  const int y0 = index(floorY, m_imageHeight), y1 = index(floorY + 1, m_imageHeight);
  const double u = fx - floorX;
  const double v = fy - floorY;
  const float divisor = Normalizer(n);
  const double a = Access(x0, y0, n, divisor);
  const double b = Access(x1, y0, n, divisor);
  const double c = Access(x0, y1, n, divisor);
  const double d = Access(x1, y1, n, divisor);
  return static_cast<float>((b * u + a * (1 - u)) * (1 - v) + (d * u + c * (1 - u)) * v);
}

bool KxMapTexture::GetNormalizedPixelVector(std::vector<float>& out) const {
  if (!m_bitmap || !m_bitmap->GetPixels()) return false;
  const uint32_t n = KxFromColorFormatToComponentCount(m_bitmap->GetFormat());
  if (n == 0) return false;
  // 2^(8n) is above every n-byte value, so no sample exceeds 1.
  const double divisor = Normalizer(static_cast<int>(n));
  const uint8_t* p = m_bitmap->GetPixels().get();
  // Whole samples only: 7 bytes at 2 bytes each give 3, and the last byte is ignored.
  const uint32_t count = m_bitmap->GetSize() / n;
  out.reserve(out.size() + count);
  for (uint32_t i = 0; i < count; ++i, p += n) {
    uint64_t value = 0;
    for (uint32_t k = 0; k < n; ++k) value = (value << 8) | p[k];
    out.push_back(static_cast<float>(double(value) / divisor));
  }
  return true;
}

uint32_t KxMapTexture::SizeOf(uint32_t w, uint32_t h, eColorFormat f, bool mipmapped) {
  // Indexed by the number of the format, so its order has to follow eColorFormat; a value outside
  // the table counts as 32 bits.
  static const uint64_t kBitsPerPixel[] = {8, 16, 16, 24, 32, 4, 4, 8, 8, 4, 2, 4, 2};
  const int i = static_cast<int>(f);
  const uint64_t bpp = i >= 0 && i < 13 ? kBitsPerPixel[i] : 32;
  // Multiplying by 4 and dividing by 24 is the plain size times 4/3: for 256 x 256 at 32 bits,
  // 262144 bytes become 349525.
  const uint64_t bytes = mipmapped ? bpp * h * (4 * uint64_t(w)) / 24 : bpp * w * h / 8;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

float KxMapTexture::Normalizer(int n) {
  switch (n) {
    case 0:
      return 1.0f;
    case 1:
      return 256.0f;
    case 2:
      return 65536.0f;
    case 3:
      return 16777216.0f;
    case 4:
      return 4294967296.0f;
    default:
      assert(false);
      return 1.0f;
  }
}

Matrix<float> KxMapTexture::BuildScaleMatrix(uint32_t n) {
  // Capped at 127 because 2^128 is beyond the range of float.
  const float zoom = std::ldexp(1.0f, static_cast<int>(std::min<uint32_t>(n, 127)));
  // Keeps the centre in place: n = 2 gives zoom 4 and shift -1.5, so 0.5 stays at 0.5 while 0 goes
  // to -1.5 and 1 to 2.5.
  const float shift = 0.5f - 0.5f * zoom;
  return Matrix<float>(Kx::math::Vec<3, float>(shift, shift, 0)) *
         Matrix<float>(Kx::math::Scale<float>(zoom, zoom, 1));
}

uint32_t KxFromColorFormatToComponentCount(eColorFormat f) {
  if (f == Kx::Graphics::eColorFormat_Alpha8 || f == Kx::Graphics::eColorFormat_LuminanceAlpha ||
      f == Kx::Graphics::eColorFormat_RGB || f == Kx::Graphics::eColorFormat_RGBA) {
    return KxComponentCount(f);
  }
  KX_LOG(s_topic, LogLevel_Error) << "KxFromGLFormatToComponentCount: unsupported format: " << static_cast<int>(f);
  return 0;
}

void KxAppendMipChain(std::vector<std::vector<uint8_t>>& levels, uint32_t w, uint32_t h,
                      uint32_t bytesPerPixel) {
  // The loop reads a full w x h level, so a shorter one leaves levels unchanged.
  if (levels.empty() || bytesPerPixel == 0 ||
      levels.back().size() < uint64_t(w) * h * bytesPerPixel) {
    return;
  }
  // Odd sides round down: 5 x 3 becomes 2 x 1, then 1 x 1, and the fifth column and third row
  // enter no mean.
  while (w >= 2 || h >= 2) {
    const uint32_t nw = w == 1 ? 1 : w / 2;
    const uint32_t nh = h == 1 ? 1 : h / 2;
    std::vector<uint8_t> next(size_t(nw) * nh * bytesPerPixel, 0);
    const uint8_t* prev = levels.back().data();
    const size_t rowBytes = size_t(w) * bytesPerPixel;
    for (uint32_t y = 0; y < nh; ++y) {
      // A height of 1 has no second row, so both offsets name row 0 and its texels count twice;
      // the columns below work alike.
      const size_t r0 = size_t(h == 1 ? 0 : 2 * y) * rowBytes;
      const size_t r1 = size_t(h == 1 ? 0 : 2 * y + 1) * rowBytes;
      for (uint32_t x = 0; x < nw; ++x) {
        const size_t c0 = size_t(w == 1 ? 0 : 2 * x) * bytesPerPixel;
        const size_t c1 = size_t(w == 1 ? 0 : 2 * x + 1) * bytesPerPixel;
        uint8_t* out = &next[(size_t(y) * nw + x) * bytesPerPixel];
        for (uint32_t k = 0; k < bytesPerPixel; ++k) {
          // The added 2 rounds to nearest: 1, 2, 2 and 2 make 9 with it and give 2, where 7 / 4
          // would give 1.
          const unsigned sum = prev[r0 + c0 + k] + prev[r0 + c1 + k] + prev[r1 + c0 + k] +
                               prev[r1 + c1 + k] + 2;
          out[k] = static_cast<uint8_t>(sum / 4);
        }
      }
    }
    levels.push_back(std::move(next));
    w = nw;
    h = nh;
  }
}
