/*
 * Ties what comes back for a tile to the ticket its request holds, so that an answer overtaken by
 * a reload or cancel does not land. A completion can ask early whether it was withdrawn, then
 * queue a package stamped with tile, kind and ticket, or report a state straight to the tile. The
 * ticket must be set before any of this runs.
 */
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Engine/KxMapReplacedMarks.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxThreadSafeQueue.h"

bool KxMapTileDataRequest::Withdrawn(const KxMapTile& tile, eTileDataType kind) const {
  return !tile.IsCurrent(kind, m_ticket);
}

void KxMapTileDataRequest::Queue(KxThreadSafeQueue<std::shared_ptr<KxMapRenderPackage>>& packages,
                                 const std::weak_ptr<KxMapTile>& tile, eTileDataType kind,
                                 const std::shared_ptr<KxMapRenderPackage>& package) const {
  package->BuiltFrom(tile, kind, m_ticket);
  // Stamped first: a consumer may take the package as soon as it is pushed.
  packages.push(package);
}

void KxMapTileDataRequest::SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind,
                                           eKxMapRequestResult result) const {
  SetTileStateFor(tile, kind, result, ServerRefused(), Unanswered());
}

std::function<void()> KxMapTileDataRequest::ReplacedHookFor(eTileDataType kind) const {
  // Captures copies, not `this`: the hook may run after the request is gone, and does nothing once
  // the marks are gone too.
  return [marks = m_replacedMarks, kind, ticket = m_ticket] {
    if (const std::shared_ptr<KxMapReplacedMarks> locked = marks.lock()) locked->Add(kind, ticket);
  };
}

void KxMapTileDataRequest::SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind,
                                           eKxMapRequestResult result, bool refusedByServer,
                                           std::optional<uint64_t> unanswered) const {
  const std::shared_ptr<KxMapTile> locked = tile.lock();
  if (!locked) return;
  switch (result) {
    case eKxMapRequestResult_Complete:
      locked->SetAnswer(kind, m_ticket, KxMapTile::eState_Loaded, false, m_alsoTicket);
      break;
    case eKxMapRequestResult_NotFound:
      locked->SetAnswer(kind, m_ticket, KxMapTile::eState_NotFound, false, m_alsoTicket);
      break;
    case eKxMapRequestResult_Fail:
      // Only a failure passes on the refusal and unanswered marks.
      locked->SetAnswer(kind, m_ticket, KxMapTile::eState_Failed, refusedByServer, m_alsoTicket, unanswered);
      break;
    default:
      assert(false && "a completion carries Complete, Fail or NotFound");
      break;
  }
}
