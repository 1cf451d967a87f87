#pragma once
// What one tile still waits for under a load criterion, read in one go from
// its data states (KxMapTile::WaitsFor). A kind counts failed only while it
// is awaited, so a tile that counts failed always awaits data.
#include <cstdint>

struct KxMapDataWait {
  // Some kind is still to come: in flight, to be asked for from a source
  // that has it, or failed there and waiting for its retry.
  bool awaits = false;
  // The awaited kinds that failed since they last loaded or were found
  // missing, one bit each (1 << eTileDataType).
  uint32_t failedKinds = 0;
  // Every kind of failedKinds was refused by its server the last
  // KxMapTile::kRefusalsInARow times in a row.
  bool refused = false;
  // Something is awaited besides kinds refused for good that wait out their
  // back-off: a request in flight or due, or a failure a retry may mend.
  bool awaitsMore = false;

  bool Failed() const { return failedKinds != 0; }
  bool RefusedForGood() const { return Failed() && refused; }
};
