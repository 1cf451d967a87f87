#pragma once
// The spatial-index declutter: each frame it tests the view's objects against
// those already shown through a quad tree of their screen bounds.
#include "RenderEngine/Engine/KxMapBaseCullSystem.h"

class KxMapSICullSystem : public KxMapBaseCullSystem {
 public:
  using KxMapBaseCullSystem::KxMapBaseCullSystem;
};
