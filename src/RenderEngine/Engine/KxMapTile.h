#pragma once
// One map tile of one view configuration. So far only its data state per
// kind of tile data, which the data requests set when they complete.
#include <array>
#include <atomic>
#include <shared_mutex>
#include <string>

#include "RenderEngine/Engine/KxTileDataTypes.h"

class KxMapTile {
 public:
  // The state of one kind of data.
  enum eState {
    eState_NotLoaded = 0,  // must be requested
    eState_Pending = 1,    // a request is in flight
    eState_Loaded = 2,
    eState_NotFound = 3,  // the source has no data for this tile
    eState_Failed = 4,    // retried later
    eState_Stale = 5,     // reload wanted; the old content stays drawable
  };

  // Retry settings shared by every tile, in seconds: the delay after a first
  // failure, its growth per further failure and its ceiling. The last engine
  // created sets them from its configuration; tiles on worker threads read them.
  static std::atomic<int> m_initRetryDelayTime;
  static std::atomic<int> m_retryDelayIncrease;
  static std::atomic<int> m_maxRetryDelayTime;

  KxMapTile();
  virtual ~KxMapTile();
  KxMapTile(const KxMapTile&) = delete;
  KxMapTile& operator=(const KxMapTile&) = delete;

  // Any thread; a kind outside the enumeration is a precondition violation
  // (reads as not loaded, writes nothing).
  eState GetTileDataState(eTileDataType type) const;
  void SetTileDataState(eTileDataType type, eState state);

 private:
  mutable std::shared_mutex m_stateLock;
  std::array<eState, eTileDataType_End> m_tileDataStates;
};
