#include "RenderEngine/Renderers/KxMapEdgeRendererFunctions.h"

#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Renderers/KxMapRenderInterpolate.h"

namespace {

// The accessors' argument for the style object's own level.
constexpr uint32_t kOwnLevel = 0xFFFFFFFFu;

}  // namespace

std::optional<KxMapEdgeRendererFunctions::RunTimeRenderProperties> KxMapEdgeRendererFunctions::InterpolateParams(
    const KxMapEdgeParams& style, const KxMapRenderInterpolate& zoom, KxMapBaseEdgeBuilder::eEdgeType type) {
  const uint32_t next = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.BlendZoomLevel());
  const uint32_t colourLevel = KxMapStyleParamsUtil::TruncateToUnsigned(zoom.ViewZoomLevel() + 0.5);
  RunTimeRenderProperties properties;
  switch (type) {
    case KxMapBaseEdgeBuilder::ePlain:
      properties.width = static_cast<float>(zoom.Interpolate(style.Width1(kOwnLevel), style.Width1(next)));
      properties.colour = style.Color1(colourLevel);
      properties.texture = style.Texture1(kOwnLevel);
      return properties;
    case KxMapBaseEdgeBuilder::eOutline:
      properties.width = static_cast<float>(zoom.Interpolate(style.Width2(kOwnLevel), style.Width2(next)));
      properties.colour = style.Color2(colourLevel);
      properties.texture = style.Texture2(kOwnLevel);
      return properties;
    case KxMapBaseEdgeBuilder::eTraffic:
      properties.width =
          static_cast<float>(zoom.Interpolate(style.TrafficWidth(kOwnLevel), style.TrafficWidth(next)));
      properties.texture = style.Texture1(kOwnLevel);
      return properties;
    default:
      return std::nullopt;
  }
}
