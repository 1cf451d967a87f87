#pragma once
// The drawing functions the edge, traffic and route renderers share.
#include <optional>
#include <string>

#include "RenderEngine/Builders/KxMapBaseEdgeBuilder.h"
#include "RenderEngine/Config/KxMapColor.h"

class KxMapEdgeParams;
class KxMapRenderInterpolate;

class KxMapEdgeRendererFunctions {
 public:
  // The run-time style of one edge segment at the camera's zoom.
  struct RunTimeRenderProperties {
    KxMapColor colour;    // opaque white unless the style gives one
    std::string texture;  // a texture name, resolved by the renderer
    float width = 0.0f;   // the vertex program's edge width multiplier
  };

  // The width blended between the zoom's level and the next, the colour of
  // the nearest level (a half level goes up) and the own level's texture, of
  // a plain, outline or traffic segment. Patterned segments have no such
  // properties (their pass resolves its own): empty for them.
  static std::optional<RunTimeRenderProperties> InterpolateParams(const KxMapEdgeParams& style,
                                                                  const KxMapRenderInterpolate& zoom,
                                                                  KxMapBaseEdgeBuilder::eEdgeType type);
};
