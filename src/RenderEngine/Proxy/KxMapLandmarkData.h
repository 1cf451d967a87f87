#pragma once
// The request through which a landmark source fills one tile's 3D landmarks.
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapLandmarkData : public KxMapTileDataRequest {};
