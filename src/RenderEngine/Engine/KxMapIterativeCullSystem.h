#pragma once
// The time-sliced declutter: each frame it tests a share of the view's objects
// against those already shown, within a budget of culls and additions per
// second.
#include "RenderEngine/Engine/KxMapBaseCullSystem.h"

class KxMapIterativeCullSystem : public KxMapBaseCullSystem {
 public:
  using KxMapBaseCullSystem::KxMapBaseCullSystem;
};
