/*
 * Ties a package to the tile request it answers, so delivery can tell whether that request still
 * holds.
 */
#include "RenderEngine/Builders/KxMapRenderPackage.h"

#include "RenderEngine/Engine/KxMapTile.h"

void KxMapRenderPackage::BuiltFrom(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, uint64_t ticket) {
  m_answerTile = tile;
  m_answerKind = kind;
  m_answerTicket = ticket;
}

bool KxMapRenderPackage::Lands() const {
  // The kind stays End unless BuiltFrom was called.
  if (m_answerKind == eTileDataType_End) return true;
  const std::shared_ptr<KxMapTile> tile = m_answerTile.lock();
  return tile && tile->IsCurrent(m_answerKind, m_answerTicket);
}
