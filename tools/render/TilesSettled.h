#pragma once
// Whether the view's tiles have settled: their data arrived or will not
// come, and what arrived is drawable.
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"

class KxMapCanvas;

namespace Kx {
namespace Tools {

// What a tile needs to show its roads and areas.
constexpr auto kVectorCriteria = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);

// Every tile the view asked for has its roads and areas on the GPU, or its
// source has none; imagery and heightmaps, when the view shows them, have
// arrived or are missing too.
bool TilesSettled(const KxMapCanvas& canvas);

// The view's own test of its tiles (tile data settled, every leaf's roads
// and areas drawable, labels following the view), with each tile whose
// awaited kinds were all refused for good taken as settled: the view shows
// ground there.
bool TilesSettledButForRefusals(const KxMapCanvas& canvas);

}  // namespace Tools
}  // namespace Kx
