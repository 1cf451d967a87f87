#pragma once
// The raster imagery the views of one view configuration show. Their tiles
// are shared and hold the imagery of one mode at a time, and the show keys
// the mode writes are the configuration's, so the mode is one for all of
// them: a view made later shows what the others show. It also remembers the
// mode shown before, whose imagery the tiles may still hold.
#include <mutex>
#include <optional>

#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/IKxMapEngine.h"

class KxMapRasterSelection {
 public:
  IKxMapEngine::eRasterEnable Current() const;
  // Records `mode` as shown and gives the kind of tile data to reload for
  // it: none when it is the mode shown before it, or the first one chosen,
  // or NONE or the heightmap, which draw from no imagery of their own.
  std::optional<eTileDataType> Choose(IKxMapEngine::eRasterEnable mode);

 private:
  mutable std::mutex m_mutex;
  IKxMapEngine::eRasterEnable m_current = IKxMapEngine::eRasterEnable_None;
  IKxMapEngine::eRasterEnable m_last = IKxMapEngine::eRasterEnable_None;
};
