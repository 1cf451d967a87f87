/*
 * Extends the frame set-up by giving the factory a FreeType glyph proxy before the test asks for
 * its engine.
 */
#include "support/FontFrameFixture.h"

#include <string>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "support/FontProxy.h"

namespace Kx {
namespace Test {

void FontFrameFixture::SetUp() {
  FrameFixture::SetUp();
  if (HasFatalFailure()) return;
  std::string error;
  auto proxy = MakeFontProxy(m_fontFolder, error);
  ASSERT_TRUE(proxy) << error;
  m_factory->glyph = proxy;
}

}  // namespace Test
}  // namespace Kx
