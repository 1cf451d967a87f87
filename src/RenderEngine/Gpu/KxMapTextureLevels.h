#pragma once
// What one texture upload hands the device, made from a decoded bitmap on
// the thread that queues it (a data source's worker): the image padded to
// its GPU size and, under the software mip policies, its whole mip chain.
// The rendering thread then only copies levels into the driver; it never
// pads, filters or has the device build a chain (a software driver builds
// its first chain of each format in a context in tens of milliseconds).
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Gpu/KxMapTexture.h"

class KxBitmap;

class KxMapTextureLevels {
 public:
  // Any thread. An empty bitmap or one without pixels makes an upload that
  // Load ignores.
  KxMapTextureLevels(const std::shared_ptr<KxBitmap>& bitmap, KxMapTexture::eMipPolicy policy);

  const std::shared_ptr<KxBitmap>& Bitmap() const { return m_bitmap; }
  bool Empty() const;
  // Why the bitmap cannot be uploaded, or null.
  const char* Failure() const { return m_failure; }
  bool Compressed() const { return m_compressed; }
  // The GPU texture's size: the image's, or the power-of-two square it is
  // padded into when it may carry mips.
  uint32_t GpuWidth() const { return m_gpuWidth; }
  uint32_t GpuHeight() const { return m_gpuHeight; }
  // Level 0 first; one level when the device builds the chain or there is none.
  const std::vector<std::vector<uint8_t>>& Levels() const { return m_levels; }

 private:
  void MakeCompressed();
  void MakeUncompressed(KxMapTexture::eMipPolicy policy);

  std::shared_ptr<KxBitmap> m_bitmap;
  const char* m_failure = nullptr;
  bool m_compressed = false;
  uint32_t m_gpuWidth = 0;
  uint32_t m_gpuHeight = 0;
  std::vector<std::vector<uint8_t>> m_levels;
};
