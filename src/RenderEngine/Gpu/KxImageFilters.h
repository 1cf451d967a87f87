#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxImageStatus.h"

// Image filters that make text halos from glyph bitmaps. They never log and
// run on any thread; failures come back as a status with an empty bitmap.

// A width x height radial kernel: every byte of a pixel is
// max(0, 1 - distance from the centre) x 255, with x and y running from -1
// to 1 across the kernel. Empty when the format has no components.
std::shared_ptr<KxBitmap> KxGenerateKernel(uint32_t width, uint32_t height, Kx::Graphics::eColorFormat format);

// The width x height region at (x, y), zero where it leaves the source.
KxImageResult KxSubImage(const std::shared_ptr<KxBitmap>& src, int x, int y, int width, int height);

// Convolution with an odd-sized kernel of the source's format; a kernel byte
// of 255 weighs almost 1. The result has the source's size.
KxImageResult KxConvolve(const std::shared_ptr<KxBitmap>& src, const std::shared_ptr<KxBitmap>& kernel);

// A separable tent blur of every channel over a window of size | 1 pixels
// (at most 255); window 1 copies the source. The result has the source's size.
KxImageResult KxGenerateHaloBackground(const KxBitmap& src, uint32_t size);

// The tent weights of an odd window of 3 to 255 pixels, computed once per
// window and shared by every thread.
const std::vector<uint8_t>& KxHaloWeights(uint32_t window);
