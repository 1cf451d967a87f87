#include "RenderInterface/RenderInterface.h"

namespace Kx {
namespace Graphics {

const Error Error::NoError;

RenderInterface::~RenderInterface() = default;

void RenderInterface::Initialise(const std::shared_ptr<RenderContext>&) {}

bool RenderInterface::InitGraphicsLibrary(GetProcAddressFunc) { return false; }

bool RenderInterface::HasCurrentContext() const { return true; }

}  // namespace Graphics
}  // namespace Kx
