#pragma once
#include <cstdint>

#include "RenderEngine/Gpu/KxImageStatus.h"
#include "RenderInterface/ColorFormat.h"

// What the library-backed decoders (PNG, JPEG) hand back from the part that
// runs under the library's long-jump error handling: plain data only.
struct KxDecodedImage {
  uint8_t* pixels;  // a new[] array, owned by whoever takes the image
  uint32_t size;
  uint32_t width;
  uint32_t height;
  Kx::Graphics::eColorFormat format;
};

// The uncompressed format of a decoded pixel of 1 to 4 samples; -1 otherwise.
Kx::Graphics::eColorFormat KxFormatOfSamples(int samples);

// Wraps a successfully decoded image in a bitmap with one level.
KxImageResult KxTakeDecodedImage(const KxDecodedImage& image);
