#include "RenderEngine/Engine/KxMapTile.h"

#include <cassert>
#include <mutex>

namespace {

bool ValidKind(eTileDataType type) { return type >= 0 && type < eTileDataType_End; }

}  // namespace

std::atomic<int> KxMapTile::m_initRetryDelayTime{5};
std::atomic<int> KxMapTile::m_retryDelayIncrease{5};
std::atomic<int> KxMapTile::m_maxRetryDelayTime{2147483647};

KxMapTile::KxMapTile() { m_tileDataStates.fill(eState_NotLoaded); }

KxMapTile::~KxMapTile() = default;

KxMapTile::eState KxMapTile::GetTileDataState(eTileDataType type) const {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return eState_NotLoaded;
  std::shared_lock<std::shared_mutex> lock(m_stateLock);
  return m_tileDataStates[type];
}

void KxMapTile::SetTileDataState(eTileDataType type, eState state) {
  assert(ValidKind(type) && "size_t(dataType) < m_tileDataStates.size()");
  if (!ValidKind(type)) return;
  std::unique_lock<std::shared_mutex> lock(m_stateLock);
  m_tileDataStates[type] = state;
}
