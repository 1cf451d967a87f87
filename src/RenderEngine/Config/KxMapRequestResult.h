#pragma once
// The result of a data request, a word of every layer from the
// configuration up: the requests' own (KxMapDataRequest) and the counters
// of their results (KxMapStatistics).
#include <iosfwd>

enum eKxMapRequestResult {
  eKxMapRequestResult_Pending = 0,
  eKxMapRequestResult_Complete = 1,
  eKxMapRequestResult_Fail = 2,
  eKxMapRequestResult_NotFound = 3,
};

// Writes the enumerator's name; values outside Complete..NotFound read as Pending.
std::ostream& operator<<(std::ostream& out, eKxMapRequestResult result);
