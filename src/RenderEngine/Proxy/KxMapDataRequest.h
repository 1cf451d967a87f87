#pragma once
// The result of a data request and the root of every request object that a
// data source fills and then completes.
#include <iosfwd>

enum eKxMapRequestResult {
  eKxMapRequestResult_Pending = 0,
  eKxMapRequestResult_Complete = 1,
  eKxMapRequestResult_Fail = 2,
  eKxMapRequestResult_NotFound = 3,
};

// Writes the enumerator's name; values outside Complete..NotFound read as Pending.
std::ostream& operator<<(std::ostream& out, eKxMapRequestResult result);

class KxMapDataRequest {
 public:
  virtual ~KxMapDataRequest() = default;
  // Completes the request once its content is written; does the engine-side
  // work of completion on the caller's (the producer's) thread.
  virtual void SetRequestResult(eKxMapRequestResult result) = 0;
};
