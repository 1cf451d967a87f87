#pragma once
// Untextured landmark buildings: per-vertex colour and a 3-D position
// (16-byte vertices), darkened at night and raised by the fade.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"

class KxMapShdrBuilding : public KxMapShdr<false, false> {
 public:
  KxMapShdrBuilding(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  static std::shared_ptr<KxMapShdrBuilding> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  void SetProgramNames();
  // Night mode: "render_mode_flag" 1.0, else 0.0.
  void SetRenderMode(bool night);
  // The fade of the building set, 0 to 1: scales the building heights.
  void SetRenderScale(float scale);
};
