/*
 * Picks the terrain program's shaders when it is loaded rather than when it is constructed,
 * because the choice waits for the device's answer about vertex texture units. Init settles the
 * kind, records names and layout, and only then hands over to the base class to load.
 */
#include "RenderEngine/Renderers/KxMapShdrTerrain.h"

#include "RenderEngine/Renderers/KxMapShdrAttributes.h"
#include "RenderInterface/RenderInterface.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapShdrTerrain");

namespace {

const char* const kTerrainVertex = "shader_terrain.vert";
const char* const kTerrainFragment = "shader_U203_FOG_MP.frag";

}  // namespace

KxMapShdrTerrain::KxMapShdrTerrain(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, eProgram program)
    : KxMapTerrainSetter(resourceProxy, renderInterface), m_program(program) {}

std::shared_ptr<KxMapShdrTerrain> KxMapShdrTerrain::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, eProgram program) {
  return std::make_shared<KxMapShdrTerrain>(resourceProxy, renderInterface, program);
}

void KxMapShdrTerrain::Init() {
  // A negative count means no answer yet; returning before any change lets a later Init start
  // afresh.
  if (!m_renderInterface || m_renderInterface->VertexTextureUnitsSupported() < 0) return;
  switch (m_program) {
    case eProgram_Choose:
      KX_LOG(s_topic, Kx::Foundation::LogLevel_Info) << "Platform supports vertex texture units";
      // Storing the choice makes a later Init take the heightmap case directly. This m_program is
      // the enum, not the GPU program KxMapShdrBase keeps under that name.
      m_program = eProgram_Heightmap;
      SetShaderNames(kTerrainVertex, kTerrainFragment);
      break;
    case eProgram_Heightmap:
      SetShaderNames(kTerrainVertex, kTerrainFragment);
      break;
    case eProgram_Wireframe:
      KX_LOG(s_topic, Kx::Foundation::LogLevel_Info) << "Initialized wireframe terrain shader";
      SetShaderNames(kTerrainVertex, "wireframe.frag");
      break;
    default:
      // Precalculated heights have no program of their own.
      return;
  }
  using namespace KxMapShdrAttributes;
  const Kx::Graphics::InputComponent components[] = {Uv(0), Position(2, 4)};
  SetInputComponents(components, 2);
  // Comes last, since the load uses the names and components set above.
  KxMapTerrainSetter::Init();
}
