#pragma once
// Textured landmark buildings: two texture coordinates and a 3-D position
// (16-byte vertices), tinted by a uniform colour and raised by the fade.
#include <memory>

#include "RenderEngine/Renderers/KxMapShdr.h"

class KxMapShdrLandmark : public KxMapShdr<false, false> {
 public:
  KxMapShdrLandmark(const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
                    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  static std::shared_ptr<KxMapShdrLandmark> Create(
      const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
      const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface);
  void SetProgramNames();
  void SetColor(const KxMapColor& color);
  void SetTexture(const std::shared_ptr<KxMapTexture>& texture);
  // The fade of the building set, 0 to 1: scales the building heights.
  void SetRenderScale(float scale);
};
