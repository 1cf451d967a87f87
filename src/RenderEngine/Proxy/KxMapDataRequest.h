#pragma once
// The result of a data request and the root of every request object that a
// data source fills and then completes.
#include <atomic>
#include <iosfwd>
#include <mutex>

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

  // The server refused the request (HTTP 401 or 403: a key it does not
  // take, a referrer it bars), or the HTTP proxy on the way to it did (403,
  // or 407 for credentials it lacks): set by the producer before it
  // completes with Fail. Asking again brings the same answer until the host
  // changes its key, its service or its proxy settings.
  void SetServerRefused(bool refused) { m_serverRefused = refused; }
  bool ServerRefused() const { return m_serverRefused; }
  // The HTTP statuses that mark a failure refused: 401, 403 and 407.
  static bool IsRefusalStatus(long httpStatus);

  // Sets the mark (for Fail only) and completes, as one step against other
  // callers of this: a request completed once per part (a tile's images,
  // each on a worker of its own) reads each completion's own mark.
  void CompleteWith(eKxMapRequestResult result, bool refusedByServer);

 protected:
  // Completes `next`, the request this one stands in for, with `result`,
  // passing on whether the server refused a failure.
  void CompleteNext(KxMapDataRequest& next, eKxMapRequestResult result) const;

 private:
  std::atomic<bool> m_serverRefused{false};
  std::mutex m_completing;
};
