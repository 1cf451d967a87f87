/*
 * Gives render backends neutral defaults: a context counts as current, loading the graphics
 * library fails, and both counters stay 0. CheckContext and AdoptCurrentContext ask
 * HasCurrentContext, so overriding that one method changes their answers too.
 */
#include "RenderInterface/RenderInterface.h"

#include "RenderInterface/GpuBufferGraveyard.h"

namespace Kx {
namespace Graphics {

const Error Error::NoError;

RenderInterface::~RenderInterface() = default;

void RenderInterface::Initialise(const std::shared_ptr<RenderContext>&) {}

bool RenderInterface::InitGraphicsLibrary(GetProcAddressFunc) { return false; }

bool RenderInterface::HasCurrentContext() const { return true; }

RenderInterface::eContext RenderInterface::CheckContext() {
  return HasCurrentContext() ? eContext_Own : eContext_None;
}

bool RenderInterface::AdoptCurrentContext() { return HasCurrentContext(); }

void RenderInterface::ContextLost() {}

void RenderInterface::TraceCalls(bool) {}

uint64_t RenderInterface::ContextGeneration() const { return 0; }

uint64_t RenderInterface::ForeignObjectsRefused() const { return 0; }

void RenderInterface::ReleaseUnused() {
  // The local pointer keeps the graveyard alive while it is pruned; a null one is skipped.
  if (std::shared_ptr<GpuBufferGraveyard> graveyard = GetGpuBufferGraveyard()) graveyard->prune();
}

}  // namespace Graphics
}  // namespace Kx
