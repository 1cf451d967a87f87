#pragma once
// The request through which a tile route source fills one tile's route edges.
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapTileRouteData : public KxMapTileDataRequest {};
