#pragma once
// The vehicle's two range rings. Each shades everything outside its radius
// (a fill of triangles out to twice the grid around the vehicle) and has a
// border strip on its circle whose width follows the zoom. A new radius
// rebuilds the fill at once; the draw scales carry the old size over and
// ease to 1, so the rings grow or shrink smoothly.
//
// Rendering thread only; no lock. The border look-up is const but fills its
// caches.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Overlays/KxMapVehicleGeometry.h"

class KxMapRangeRings {
 public:
  using FillVBO = KxMapVBO<KxMapVehicleGeometry::FillVertex>;
  using BorderVBO = KxMapVBO<KxMapVehicleGeometry::RingVertex>;

  // The draw range of one ring in the fill buffer, with its live colours.
  struct Segment {
    Segment(const KxMapConfHandle<std::string>& fillColor_, const KxMapConfHandle<std::string>& borderColor_,
            unsigned firstVertex_, unsigned vertexCount_, float drawScale_)
        : fillColor(fillColor_),
          borderColor(borderColor_),
          firstVertex(firstVertex_),
          vertexCount(vertexCount_),
          drawScale(drawScale_) {}

    KxMapConfHandle<std::string> fillColor;
    KxMapConfHandle<std::string> borderColor;
    unsigned firstVertex;
    unsigned vertexCount;
    float drawScale;  // applied around the vehicle to fill and border alike
  };

  struct Settings {
    KxMapConfHandle<std::string> color1, color2, borderColor1, borderColor2;
    // Border half-width per zoom level, already times 2^level; not empty.
    std::vector<float> borderWidths;
    float roundError;  // allowed chord error, global units; above 0
  };

  KxMapRangeRings(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, Settings settings);

  // Radii in global units, at most the fill's half side. Changes below 6
  // units in both radii keep the rings as they are.
  void SetRadius(float radius1, float radius2);
  // Moves both draw scales toward 1 by the blend factor k.
  void Smooth(float k);

  const std::shared_ptr<FillVBO>& GetFillVBO() const { return m_fillVBO; }
  // Two segments once a radius was set; empty before.
  const std::shared_ptr<std::vector<Segment>>& GetSegments() const { return m_segments; }
  // The borders of ring 1 and 2 for a zoom and a camera distance factor,
  // cached per zoom level and distance; an entry is empty where the border
  // would be as wide as its ring.
  std::vector<std::shared_ptr<BorderVBO>> GetBorderVBO(float zoom, float distance) const;

  float Radius(int ring) const { return m_radius[ring]; }
  float Scale(int ring) const { return m_scale[ring]; }
  int SegmentCount() const { return m_segmentCount; }

 private:
  using BorderCache = std::map<unsigned, std::pair<float, std::shared_ptr<BorderVBO>>>;

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  Settings m_settings;
  std::shared_ptr<FillVBO> m_fillVBO;
  std::shared_ptr<std::vector<Segment>> m_segments;
  mutable BorderCache m_borderCache[2];
  float m_radius[2] = {0, 0};
  float m_scale[2] = {1, 1};
  int m_segmentCount = 0;
};
