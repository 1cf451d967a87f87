#pragma once
// The unit of built geometry: a builder does its CPU work on the producing
// thread, then waits on the engine's render-package queue until the rendering
// thread delivers it.
#include <cstdint>
#include <memory>

#include "RenderEngine/Config/KxTileDataType.h"
#include "RenderEngine/Gpu/KxMapTileOwner.h"

class KxMapTile;

class KxMapRenderPackage {
 public:
  virtual ~KxMapRenderPackage() = default;
  // Rendering thread. Hands the geometry to its destination; false when the
  // package must be offered again in a later frame.
  virtual bool Deliver() = 0;
  // The number of vertices the package hands over.
  virtual uint32_t Count() = 0;
  // The tile the package builds for; none for the work of no tile.
  virtual KxMapTileOwner Owner() const { return {}; }

  // Built from the answer of the tile's request of the kind that holds
  // `ticket` (KxMapTile::Ticket); set before the package is queued.
  void BuiltFrom(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, uint64_t ticket);
  // Whether delivering it may still change its tile: it was built from no
  // answer, or its tile lives and its request is still the kind's current
  // one. Checked as it is delivered, so that an answer withdrawn meanwhile
  // (a reload, a newer request) lands nothing, however long its packages
  // waited in the queue.
  bool Lands() const;

 protected:
  // The ticket BuiltFrom noted; 0 (KxMapTile::kNoTicket) for none.
  uint64_t AnswerTicket() const { return m_answerTicket; }

 private:
  std::weak_ptr<KxMapTile> m_answerTile;
  eTileDataType m_answerKind = eTileDataType_End;
  uint64_t m_answerTicket = 0;
};
