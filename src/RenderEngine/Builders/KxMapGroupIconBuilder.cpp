#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapGroupIcon.h"

KxMapGroupIconBuilder::KxMapGroupIconBuilder(const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapCanvas>& canvas,
                                             const std::shared_ptr<std::deque<KxMapGroupIcon>>& icons)
    : m_renderInterface(renderInterface), m_canvas(canvas), m_icons(icons) {}

bool KxMapGroupIconBuilder::Deliver() {
  // A view deleted meanwhile needs nothing.
  if (std::shared_ptr<KxMapCanvas> canvas = m_canvas.lock()) {
    canvas->AddGroupIconRenderData(std::make_shared<KxMapRenderData<KxMapGroupIconBuilder>>());
  }
  return true;
}
