/*
 * Has a landmark set take in its models at construction, then on delivery gives the set its render
 * data and adds it to the tile. The builder holds tile and device weakly, so a package still
 * waiting does not keep them alive through these members.
 */
#include "RenderEngine/Builders/KxMapLandmarkBuilder.h"

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"

KxMapLandmarkBuilder::KxMapLandmarkBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapTile>& tile,
                                           const std::shared_ptr<KxMapLandmarks>& landmarks, uint64_t ticket)
    : m_tile(tile), m_renderInterface(renderInterface), m_ticket(ticket) {
  if (!landmarks) return;
  landmarks->AssimilateModels(tile);
  m_landmarks.push_back(landmarks);
}

bool KxMapLandmarkBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (!tile || !device) return true;
  for (const std::shared_ptr<KxMapLandmarks>& set : m_landmarks) {
    // An earlier delivery for another tile may have made either kind already, so each is tested by
    // itself.
    if (!set->GetRenderDataPlain()) set->CreateRenderDataPlain(device);
    if (!set->GetRenderDataTex()) set->CreateRenderDataTex(device);
    tile->AddLandmarks(set, m_ticket);
  }
  // Without a set the tile still gets a call with null, so that this ticket's request is answered.
  if (m_landmarks.empty()) tile->AddLandmarks(nullptr, m_ticket);
  return true;
}

uint32_t KxMapLandmarkBuilder::Count() {
  uint32_t count = 0;
  for (const std::shared_ptr<KxMapLandmarks>& set : m_landmarks) count += set->PlainVertexCount();
  return count;
}
