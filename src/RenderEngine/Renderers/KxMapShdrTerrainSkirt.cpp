/*
 * Creates the skirt program only when the device reports at least one vertex texture unit, and
 * keeps "not known yet" apart from "not possible" in the result.
 */
#include "RenderEngine/Renderers/KxMapShdrTerrainSkirt.h"

#include "RenderEngine/Renderers/KxMapShdrAttributes.h"
#include "RenderInterface/RenderInterface.h"

KxMapShdrTerrainSkirt::KxMapShdrTerrainSkirt(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : KxMapTerrainSetter(resourceProxy, renderInterface) {
  using namespace KxMapShdrAttributes;
  SetShaderNames("shader_terrain_skirt.vert", "shader_U203_FOG_MP.frag");
  const Kx::Graphics::InputComponent components[] = {Uv(0), Position(3, 4)};
  SetInputComponents(components, 2);
}

std::optional<std::shared_ptr<KxMapShdrTerrainSkirt>> KxMapShdrTerrainSkirt::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  // A missing render interface counts as no answer, like a negative count.
  const int units = renderInterface ? renderInterface->VertexTextureUnitsSupported() : -1;
  if (units < 0) return std::nullopt;
  // An optional holding an empty pointer still tests true, so callers must check both levels: -1
  // gives no value, 0 an empty pointer.
  if (units == 0) return std::shared_ptr<KxMapShdrTerrainSkirt>();
  return std::make_shared<KxMapShdrTerrainSkirt>(resourceProxy, renderInterface);
}
