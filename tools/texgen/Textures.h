#pragma once
// The painters of the engine's textures, one function per file name.
#include "TexImage.h"

// "moon.png": the sky atlas of 5 x 5 cells, the moon's phases in cells 0 to
// 23, the sun and star disc in cell 24.
TexImage PaintMoonAtlas();
// "RoadTexture.png", "TrafficTexture.png", "RailRoadTexture.png": the strip
// textures of roads, traffic bands and railways (RoadTexture.cpp).
TexImage PaintRoadTexture();
TexImage PaintTrafficTexture();
TexImage PaintRailRoadTexture();
// "traffic_red.png" and "traffic_yellow.png": scrolling traffic stripes.
TexImage PaintTrafficRed();
TexImage PaintTrafficYellow();
// "PolygonTexture.png": the hatching of textured areas.
TexImage PaintPolygonTexture();
// "MapBar.png" and "MapBarHalo.png": the scale bar's end tick and line in
// the left half, the line alone in the middle column; the halo is the same
// shape widened and blurred.
TexImage PaintMapBar();
TexImage PaintMapBarHalo();
// "radius.png": the vehicle's accuracy circle, a translucent disc with a
// rim touching the edges of the square, on transparent ground.
TexImage PaintRadiusTexture();
// "TurnArrowHead.png", "arrow.png" and "DenoteLineTexture.png": grey-alpha
// arrowhead triangle, tile-arrow shaft and label line cross-sections.
TexImage PaintTurnArrowHead();
TexImage PaintArrow();
TexImage PaintDenoteLine();
// The map's icons and sign boards (IconTextures.cpp): "poi.png", "dot.png",
// "exit.png", "DEFSIGN.png", the traffic incident icons and the speed
// boards; the unit variants ("_kph", "_mph") share one painter.
TexImage PaintPoi();
TexImage PaintDot();
TexImage PaintExitSign();
TexImage PaintDefaultSign();
TexImage PaintTrafficAccident();
TexImage PaintTrafficConstruction();
TexImage PaintTrafficCongestion();
TexImage PaintTrafficPolice();
TexImage PaintTrafficCamera();
TexImage PaintTrafficMinor();
TexImage PaintTrafficMajor();
TexImage PaintTrafficCritical();
TexImage PaintSpeedGrey();
TexImage PaintSpeedGreyUnit();
TexImage PaintSpeedRed();
TexImage PaintSpeedRedUnit();
TexImage PaintSpeedYellow();
TexImage PaintSpeedYellowUnit();
// "poi_<code>.png": the icon of a point-of-interest category, a disc in
// the category's colour.
TexImage PaintPoiCategory(int code);
// "USA_<n>.png", "USB_<n>.png", "USC_<n>.png": the highway shields of the
// three classes.
TexImage PaintShieldA();
TexImage PaintShieldB();
TexImage PaintShieldC();
// "group.png": the group icon, a purple disc with a white rim on
// transparent ground.
TexImage PaintGroupIcon();
// "breadcrumb.png": one crumb of the vehicle's trail, a rimmed dot.
TexImage PaintBreadcrumbTexture();
