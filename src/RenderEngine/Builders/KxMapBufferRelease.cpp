#include "RenderEngine/Builders/KxMapBufferRelease.h"

#include "RenderInterface/GpuBufferGraveyard.h"

void KxMapReleaseGpuBuffer(Kx::Graphics::RenderInterface* renderInterface,
                           std::shared_ptr<Kx::Graphics::GpuBuffer>& buffer) {
  if (buffer && buffer.use_count() == 1 && renderInterface) {
    if (auto graveyard = renderInterface->GetGpuBufferGraveyard()) graveyard->push(buffer);
  }
  buffer.reset();
}
