#pragma once
#include <cstdint>
#include <tuple>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxImageStatus.h"

// Image codecs. They keep no state, never log and never throw, and run on any
// thread. Each decoder answers eKxImageStatus_UnknownFormat for data that is
// not its own; only a success carries a bitmap.

// The first answer other than "not this format" of the BMP, DDS, PVR, PNG
// and JPEG decoders, tried in that order.
KxImageResult KxDecodeImage(const KxByteArray& data, uint32_t length, bool forceGrayToRGB);

// 32-bit BMP to RGBA, rows in the file's order.
KxImageResult KxDecodeBMP(const KxByteArray& data, uint32_t length);
// DXT1, DXT3 or DXT5 DDS: shares the data and records its mip levels.
KxImageResult KxDecodeDDS(const KxByteArray& data, uint32_t length);
// Version 2 PVR with PVRTC data: shares the data and records its mip levels.
KxImageResult KxDecodePVRTC(const KxByteArray& data, uint32_t length);
// PNG, bottom row first. Palettes become RGB, grey below 8 bits becomes 8
// bits, transparency becomes alpha, and colour images without it get opaque
// alpha; 16-bit samples stay 16 bits, most significant byte first.
KxImageResult KxDecodePNG(const KxByteArray& data, uint32_t length, bool forceGrayToRGB);
// JPEG, bottom row first; a truncated file decodes with its missing part filled in.
KxImageResult KxDecodeJPG(const KxByteArray& data, uint32_t length);

// RGB or RGBA bitmap to a 32-bit bottom-up BMP: status, bytes, byte count.
std::tuple<eKxImageStatus, KxByteArray, uint32_t> KxEncodeBMP(const KxBitmap& bitmap);
