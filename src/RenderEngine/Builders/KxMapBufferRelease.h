#pragma once
// Hands a vertex or index buffer's GPU buffer to the device's graveyard, so
// that the GL object is deleted on the rendering thread even when its owner
// is destroyed on another thread.
#include <memory>

#include "RenderInterface/RenderInterface.h"

// Parks the buffer when the caller holds the only reference, then drops the
// caller's reference. A buffer held elsewhere goes with its last holder.
void KxMapReleaseGpuBuffer(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer);
