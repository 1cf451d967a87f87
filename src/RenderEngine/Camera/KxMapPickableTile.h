#pragma once
// The ground under a touched point: whether the touch ray met it.
#include <cstdint>

#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableTile : public IKxMapEngine::Pickable {
 public:
  enum eTileStatus : int32_t {
    eTileStatus_Ground = 0,  // the ray meets the ground
    eTileStatus_Missed = 2,  // it misses, as on the sky
  };

  explicit KxMapPickableTile(eTileStatus status) : Pickable(0), m_status(status) {}

  eTileStatus Status() const { return m_status; }

 private:
  eTileStatus m_status;
};
