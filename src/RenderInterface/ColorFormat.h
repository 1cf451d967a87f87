#pragma once

namespace Kx {
namespace Graphics {

// Pixel formats of textures and bitmaps. 5 to 12 are compressed and usable
// only when the driver lists them; 1 can never be uploaded.
enum eColorFormat {
  eColorFormat_Invalid = -1,
  eColorFormat_Alpha8 = 0,
  eColorFormat_RGBA16 = 1,
  eColorFormat_LuminanceAlpha = 2,
  eColorFormat_RGB = 3,
  eColorFormat_RGBA = 4,
  eColorFormat_DXT1_RGB = 5,
  eColorFormat_DXT1_RGBA = 6,
  eColorFormat_DXT3 = 7,
  eColorFormat_DXT5 = 8,
  eColorFormat_PVRTC_RGB_4BPP = 9,
  eColorFormat_PVRTC_RGB_2BPP = 10,
  eColorFormat_PVRTC_RGBA_4BPP = 11,
  eColorFormat_PVRTC_RGBA_2BPP = 12,
};

}  // namespace Graphics
}  // namespace Kx
