#include "support/FontFrameFixture.h"

#include <memory>
#include <string>

#include "GenericProxy/KxFreeTypeGlyphProxy.h"
#include "support/FontFolder.h"

namespace Kx {
namespace Test {

void FontFrameFixture::SetUp() {
  FrameFixture::SetUp();
  if (HasFatalFailure()) return;
  std::string error;
  ASSERT_TRUE(Tools::MakeFontFolder(m_fontFolder.Path(), &error)) << error;
  // Found by path, so the test needs no working directory of its own.
  auto proxy = std::make_shared<KxFreeTypeGlyphProxy>();
  proxy->FontPath((m_fontFolder / "fonts/%s.ttf").c_str());
  m_factory->glyph = proxy;
}

}  // namespace Test
}  // namespace Kx
