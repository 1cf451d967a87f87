/*
 * Sets up what label tests need on the device of the base fixture: a texture loader, a glyph
 * server over it and the default label styles. The device must exist before the loader, and the
 * loader before the glyph server; TearDown releases them in reverse.
 */
#include "support/LabelFixture.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/StyleParamsTestUtil.h"

namespace Kx {
namespace Test {

void LabelFixture::SetUp() {
  GlesDeviceFixture::SetUp();
  // A fatal assertion only leaves the function it is in, so SetUp has to ask after each step
  // whether it may go on.
  if (HasFatalFailure()) return;
  m_proxy = std::make_shared<PatternGlyphProxy>();
  MakeGlyphServer(m_proxy);
  if (HasFatalFailure()) return;
  m_renderInterface = m_device;
  Styles(R"({"flat_labels": {"default": {"font_size": 10}}, "billboard_labels": {"default": {"font_size": 18}}})");
}

void LabelFixture::TearDown() {
  m_glyphServer.reset();
  m_loader.reset();
  GlesDeviceFixture::TearDown();
}

// Can be called again in a test to swap the glyph source; m_proxy keeps pointing at the pattern
// source from SetUp.
void LabelFixture::MakeGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& proxy) {
  auto conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  ASSERT_TRUE(conf->SetParam<double>("hardcodes.text.glyph_loads_per_frame", 4096));
  // The old server goes before its loader is replaced.
  m_glyphServer.reset();
  m_loader = std::make_shared<KxMapTextureLoader>(m_device, std::make_shared<NullProxyFactory>(), conf);
  m_glyphServer = std::make_shared<KxMapGlyphServer>(proxy, m_loader, conf);
  // Lets the loader work off what the new server queued, so that the atlas texture is loaded
  // before the check below.
  m_loader->Pump();
  ASSERT_TRUE(m_glyphServer->GetTexture() && m_glyphServer->GetTexture()->IsLoaded());
}

void LabelFixture::Styles(const std::string& json) { MergeJson(*m_tiles.conf, json); }

std::shared_ptr<KxMapTile> LabelFixture::MakeTile(const math::QuadCoord& qc) { return m_tiles.Make(qc, m_device); }

void LabelFixture::UploadGlyphs() { m_glyphServer->ProcessQueue(); }

std::shared_ptr<KxMapLabel> LabelFixture::Label(const std::string& style, const std::string& text,
                                                const Points& points) {
  return std::make_shared<KxMapLabel>(style, text, points);
}

}  // namespace Test
}  // namespace Kx
