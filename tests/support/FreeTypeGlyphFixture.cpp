/*
 * Sets up a real glyph server on the test device, with the texture loader and the server sharing
 * one configuration. The loader is made first because the server is built with it, and TearDown
 * releases them in the opposite order, before the base fixture takes down its own state.
 */
#include "support/FreeTypeGlyphFixture.h"

#include <string>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/FontProxy.h"

namespace Kx {
namespace Test {

void FreeTypeGlyphFixture::SetUp() {
  GlesDeviceFixture::SetUp();
  if (HasFatalFailure()) return;
  std::string error;
  auto proxy = MakeFontProxy(m_fontFolder, error);
  ASSERT_TRUE(proxy) << error;
  auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
  m_glyphServer = std::make_shared<KxMapGlyphServer>(proxy, m_loader, conf);
  // Without this pump the check below would come before the loader had been run at all.
  m_loader->Pump();
  ASSERT_TRUE(m_glyphServer->GetTexture() && m_glyphServer->GetTexture()->IsLoaded());
}

void FreeTypeGlyphFixture::TearDown() {
  m_glyphServer.reset();
  m_loader.reset();
  GlesDeviceFixture::TearDown();
}

bool FreeTypeGlyphFixture::LoadGlyphs(const KxMapGlyphString& glyphs) {
  if (!glyphs) return false;
  // Checks before each upload step and once more after the last: a string of 5 glyphs gets at most
  // 8 steps. The bound turns a glyph that never loads into a false result instead of an endless
  // loop.
  for (size_t frame = 0; frame < glyphs->size() + 3; ++frame) {
    if (KxMapGlyphStringIsLoaded(glyphs)) return true;
    m_glyphServer->ProcessQueue();
  }
  return KxMapGlyphStringIsLoaded(glyphs);
}

}  // namespace Test
}  // namespace Kx
