#pragma once
// Process-wide state of the engine natives besides the handle map.
#include <functional>
#include <memory>

namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

namespace VelmaraJNI {

// The one render interface of the process: empty until the first engine is
// created, then kept (never reset, never destroyed at exit) for every later
// engine. `make` runs once, on the first call, even when several threads
// create engines at the same time.
std::shared_ptr<Kx::Graphics::RenderInterface> GetOrCreateRenderInterface(
    const std::function<std::shared_ptr<Kx::Graphics::RenderInterface>()>& make);
// The current one, empty before the first engine.
std::shared_ptr<Kx::Graphics::RenderInterface> GetRenderInterface();

}  // namespace VelmaraJNI
