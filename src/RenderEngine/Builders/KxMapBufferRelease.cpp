/*
 * Parks or drops a GPU buffer, and drops one whose context generation is no longer the device's.
 */
#include "RenderEngine/Builders/KxMapBufferRelease.h"

#include "RenderInterface/GpuBufferGraveyard.h"

void KxMapReleaseGpuBuffer(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer) {
  if (buffer && buffer.use_count() == 1 && renderInterface) {
    if (auto graveyard = renderInterface->GetGpuBufferGraveyard()) graveyard->push(buffer);
  }
  buffer.reset();
}

bool KxMapGpuBufferCurrent(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer, uint64_t baked) {
  // True also covers a null buffer or a null render interface, so the caller still checks that it
  // has something to draw.
  if (!buffer || !renderInterface || renderInterface->ContextGeneration() == baked) return true;
  KxMapReleaseGpuBuffer(renderInterface, buffer);
  return false;
}
