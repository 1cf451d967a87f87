/*
 * Gives each layer a view can draw a fixed number, as a 32-bit enumeration scoped inside a struct.
 */
#pragma once
// The layers a view draws, named in its "view.render_order" list.
#include <cstdint>

struct KxRenderable {
  enum eRenderable : int32_t {
    eRenderable_AerialImage = 0,
    eRenderable_Polygon = 1,
    eRenderable_Edge = 2,
    eRenderable_Route = 3,
    eRenderable_HighlightedRoute = 4,
    eRenderable_Traffic = 5,
    eRenderable_Breadcrumb = 6,
    eRenderable_Text2D = 7,
    eRenderable_Text3D = 8,
    eRenderable_RouteArrow = 9,
    eRenderable_AdiLine = 10,
    eRenderable_TrafficIncident = 11,
    eRenderable_Landmark = 12,
    eRenderable_AlphaOverlay = 13,
    eRenderable_BlurOverlay = 14,
    eRenderable_Vehicle = 15,
    eRenderable_Annotation2D = 16,
    eRenderable_Annotation3D = 17,
    eRenderable_AnnotationModel = 18,
    eRenderable_AnnotationScreen = 19,
    eRenderable_AnnotationBillboardLabel = 20,
    eRenderable_ScaleBar = 21,
    eRenderable_Model = 22,
    eRenderable_Terrain = 23,
    eRenderable_RangeRing = 24,
    eRenderable_BoundingBox = 25,
    // Equals the number of layers because they run from 0 to 25 without a gap; it is written out,
    // so a layer added at 26 needs this raised to 27.
    eRenderable_Count = 26,  // not a layer
  };
};
