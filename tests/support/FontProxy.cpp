/*
 * Builds the font folder first and only then a glyph proxy whose path pattern points into it, so a
 * failure leaves no proxy.
 */
#include "support/FontProxy.h"

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "support/FontFolder.h"
#include "support/TempDir.h"

namespace Kx {
namespace Test {

std::shared_ptr<KxFreeTypeGlyphProxy> MakeFontProxy(const TempDir& folder, std::string& error) {
  if (!Tools::MakeFontFolder(folder.Path(), &error)) return nullptr;
  auto proxy = std::make_shared<KxFreeTypeGlyphProxy>();
  proxy->FontPath((folder / "fonts/%s.ttf").c_str());
  return proxy;
}

}  // namespace Test
}  // namespace Kx
