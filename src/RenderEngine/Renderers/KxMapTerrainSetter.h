#pragma once
// The uniforms of the terrain programs: heights come from a heightmap on
// texture unit 1, sampled in the vertex shader; the imagery is on unit 0.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"

class KxMapTerrainSetter : public KxMapShdr<true, false> {
 public:
  using KxMapShdr<true, false>::KxMapShdr;

  void SetWireframeColors(const KxMapColor& wire, const KxMapColor& background);
  // Global units per metre at the tile.
  void SetMeterScaleValue(float value);
  // The heightmap on unit 1 with its texture matrix; the flag has no effect.
  void SetHeightmap(const std::shared_ptr<KxMapTexture>& heightmap, bool flag);
  // The imagery on unit 0 with its texture matrix. SetHeightmap and
  // SetTexture write the same matrix uniforms: the last call decides.
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture);
};
