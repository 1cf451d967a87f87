/*
 * Keeps a plain shader set in being and creates or drops three variant sets as fog and alpha test
 * are switched. Enable stores the two switches as bits in m_mode and passes the outcome to the
 * Manage methods, which share one helper and a presence flag per set. SetFogProperties reads the
 * same mode, so it has to follow Enable: a set created later has not received the values of an
 * earlier call. The terrain, building, landmark and skirt programs stand outside this scheme and
 * are not touched by a mode change.
 */
#include "RenderEngine/Renderers/KxMapShaderPack.h"

#include "RenderEngine/Gpu/KxMapFBO.h"
#include "RenderEngine/Gpu/KxMapStencilObject.h"

KxMapShaderPack::KxMapShaderPack(
    const std::shared_ptr<KxMapConf>&,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy, bool)
    : m_renderInterface(renderInterface), m_resourceProxy(resourceProxy) {
  m_plain.Create(resourceProxy, renderInterface);
  m_terrain =
      KxMapShdrTerrain::Create(resourceProxy, renderInterface, KxMapShdrTerrain::eProgram_Choose);
  m_terrainWireframe = KxMapShdrTerrain::Create(resourceProxy, renderInterface,
                                                KxMapShdrTerrain::eProgram_Wireframe);
  m_building = KxMapShdrBuilding::Create(resourceProxy, renderInterface);
  m_landmark = KxMapShdrLandmark::Create(resourceProxy, renderInterface);
  m_terrainSkirt = KxMapShdrTerrainSkirt::Create(resourceProxy, renderInterface);
}

KxMapShaderPack::~KxMapShaderPack() = default;

// Both bits are rewritten on each call, so the result does not depend on the mode before. From
// mode 3, Enable(false, true) clears bit 1 and keeps bit 2, which gives 2, and the alpha-test set
// alone is created.
void KxMapShaderPack::Enable(bool fog, bool alphaTest) {
  m_mode = fog ? (m_mode | eMode_Fog) : (m_mode & ~uint32_t(eMode_Fog));
  m_mode = alphaTest ? (m_mode | eMode_AlphaTest) : (m_mode & ~uint32_t(eMode_AlphaTest));
  const uint32_t mode = m_mode & (eMode_Fog | eMode_AlphaTest);
  if (mode == eMode_AlphaTest) {
    ManageFogShaders(false);
    ManageAlphaTestShaders(true);
    ManageAlphaTestFogShaders(false);
  } else if (mode == (eMode_Fog | eMode_AlphaTest)) {
    // Programs without an alpha-test variant in use (the strips of roads
    // and traffic, areas, imagery) draw with their fog variants.
    ManageFogShaders(true);
    ManageAlphaTestShaders(false);
    ManageAlphaTestFogShaders(true);
  } else {
    // Reached with mode 1 or 0. Mode 1 keeps the fog set; mode 0 drops the three variant sets and
    // leaves the plain one to draw.
    ManageFogShaders(mode == eMode_Fog);
    ManageAlphaTestShaders(false);
    ManageAlphaTestFogShaders(false);
  }
}

namespace {

// Creates a variant set once, or drops it.
template <class Set>
void Manage(Set& set, bool& present, bool create, const std::shared_ptr<IKxMapResourceProxy>& proxy,
            const std::shared_ptr<Kx::Graphics::RenderInterface>& ri) {
  // Dropping a set that is already empty changes nothing, and asking again for a present set keeps
  // its programs, with their loaded state and stored fog, instead of building new ones.
  if (!create) {
    set.Drop();
    present = false;
  } else if (!present) {
    set.Create(proxy, ri);
    present = true;
  }
}

}  // namespace

void KxMapShaderPack::ManageFogShaders(bool create) {
  Manage(m_fog, m_fogPresent, create, m_resourceProxy, m_renderInterface);
}

void KxMapShaderPack::ManageAlphaTestShaders(bool create) {
  Manage(m_alphaTest, m_alphaTestPresent, create, m_resourceProxy, m_renderInterface);
}

void KxMapShaderPack::ManageAlphaTestFogShaders(bool create) {
  // The colour-only programs have no alpha-test variants: with alpha test and
  // fog on they draw with their fog variants.
  if (create && !m_fog.m_4003)
    m_fog.m_4003 = KxMapShdr4003<true, false>::Create(m_resourceProxy, m_renderInterface);
  // After Enable has created the fog set, both pointers are filled and these checks do nothing;
  // they matter when the method is called by itself. m_fogPresent then stays false, so a later
  // ManageFogShaders(true) creates the whole fog set and replaces these two programs.
  if (create && !m_fog.m_U003)
    m_fog.m_U003 = KxMapShdrU003<true, false>::Create(m_resourceProxy, m_renderInterface);
  Manage(m_alphaTestFog, m_alphaTestFogPresent, create, m_resourceProxy, m_renderInterface);
}

bool KxMapShaderPack::UsesAlphaTest(const KxMapConfHandle<double>& threshold) const {
  // The handle is tested before Get, so an empty handle is not read.
  return (m_mode & eMode_AlphaTest) != 0 && threshold && threshold.Get() > 0.0;
}

void KxMapShaderPack::SetFogProperties(const KxMapColor& color, float start, float end) {
  auto set = [&](auto& program) {
    program.m_fog.SetColor(color);
    program.m_fog.m_end = end;
    program.m_fog.m_start = start;
  };
  const uint32_t mode = m_mode & (eMode_Fog | eMode_AlphaTest);
  if (mode == eMode_Fog) {
    m_fog.ForEach(set);
  } else if (mode == (eMode_Fog | eMode_AlphaTest)) {
    m_fog.ForEach(set);
    m_alphaTestFog.ForEach(set);
  }
  // The terrain programs take the values in any mode, since they have no separate fog variant in
  // the sets.
  if (m_terrain) set(*m_terrain);
  if (m_terrainWireframe) set(*m_terrainWireframe);
  // Two tests are needed: the optional may be unset, and a set one may still hold a null pointer.
  if (m_terrainSkirt && *m_terrainSkirt) set(**m_terrainSkirt);
}

const std::shared_ptr<KxMapStencilObject>& KxMapShaderPack::StencilObject() const {
  // Without a device the returned pointer stays null. The member is mutable so that this const
  // getter can fill it.
  if (!m_stencilObject && m_renderInterface)
    m_stencilObject = std::make_shared<KxMapStencilObject>(m_renderInterface);
  return m_stencilObject;
}

std::shared_ptr<KxMapFBO> KxMapShaderPack::CreateFBO(unsigned width, unsigned height) const {
  return std::make_shared<KxMapFBO>(m_renderInterface, width, height);
}

std::vector<std::string> KxMapShaderPack::FailedPrograms() const {
  std::vector<std::string> failed;
  // Dropped sets add nothing to the list, because ForEach skips empty pointers.
  auto note = [&failed](const KxMapShdrBase& program) {
    if (program.LoadFailed())
      failed.push_back(program.GetVertexProgramName() + " + " + program.GetFragmentProgramName());
  };
  m_plain.ForEach(note);
  m_fog.ForEach(note);
  m_alphaTest.ForEach(note);
  m_alphaTestFog.ForEach(note);
  auto noteIf = [&note](const auto& program) {
    if (program) note(*program);
  };
  noteIf(m_terrain);
  noteIf(m_terrainWireframe);
  noteIf(m_building);
  noteIf(m_landmark);
  if (m_terrainSkirt) noteIf(*m_terrainSkirt);
  return failed;
}

std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> KxMapShaderPack::TerrainSkirtShader() {
  // A stored null pointer counts as an answer and is returned as it is; the device is asked again
  // just while the optional itself is unset.
  if (!m_terrainSkirt)
    m_terrainSkirt = KxMapShdrTerrainSkirt::Create(m_resourceProxy, m_renderInterface);
  return m_terrainSkirt;
}
