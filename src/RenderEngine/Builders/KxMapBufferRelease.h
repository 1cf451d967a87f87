#pragma once
// What vertex and index buffers share about their GPU buffer: handing it to
// the device's graveyard, so that the GL object is deleted on the rendering
// thread even when its owner is destroyed on another, and telling whether it
// was made in the GL context the device draws in now.
#include <cstdint>
#include <memory>

#include "RenderInterface/RenderInterface.h"

// What a buffer does with its CPU copy once uploaded. A tile's geometry
// frees it: in a new GL context the tile loads its data again. Any other
// buffer keeps it, to upload it again there.
enum class KxMapGpuCopy { Keep, Free };

// Parks the buffer when the caller holds the only reference, then drops the
// caller's reference. A buffer held elsewhere goes with its last holder.
void KxMapReleaseGpuBuffer(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer);

// Whether a buffer uploaded at the device's context generation `baked` can
// be drawn: it is of the context the device draws in now. When it is of a
// context the device left, it is released (to that context) and the caller
// uploads its copy again, or has nothing to draw.
bool KxMapGpuBufferCurrent(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer, uint64_t baked);
