#pragma once
// The result of a data request and the root of every request object that a
// data source fills and then completes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "RenderEngine/Config/KxMapRequestResult.h"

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

  // The request failed for want of a network: its transfer found no answer
  // at all (no connection, one dropped or stalled). Set by the producer
  // before it completes with Fail, with the count of the network's returns
  // as the transfer began (KxMapNetworkReturns): once the count has moved
  // past it, asking again is worth it at once. None for any other outcome.
  void SetUnanswered(std::optional<uint64_t> returnsAtStart) {
    m_unanswered = returnsAtStart ? *returnsAtStart + 1 : 0;
  }
  std::optional<uint64_t> Unanswered() const {
    const uint64_t mark = m_unanswered;
    return mark ? std::optional<uint64_t>(mark - 1) : std::nullopt;
  }

  // The requester wants its source asked, whatever a cache's expiry says (a
  // reload the host asked for): the source's answer replaces what a cache
  // holds, which answers only when the source cannot. Set before the
  // request is handed out.
  void SetRevalidate(bool revalidate) { m_revalidate = revalidate; }
  bool Revalidate() const { return m_revalidate; }
  // What to call once the answer this request was given from a cache has
  // been replaced there by a newer one (it was served expired, and the
  // source's answer differed): its requester asks again. Empty when nothing
  // would; a request that stands in for another gives that one's.
  virtual std::function<void()> ReplacedHook() const { return {}; }

  // Sets the marks (for Fail only) and completes, as one step against other
  // callers of this: a request completed once per part (a tile's images,
  // each on a worker of its own) reads each completion's own marks.
  void CompleteWith(eKxMapRequestResult result, bool refusedByServer,
                    std::optional<uint64_t> unanswered = std::nullopt);

  // Expires once the request is gone and everything it held with it. A
  // requester that ends waits for this, not for the request alone: the
  // request may go on a worker of its source, and what it holds must not
  // be let go there once the requester is gone.
  std::weak_ptr<const void> Life() const { return m_life; }

 protected:
  // Completes `next`, the request this one stands in for, with `result`,
  // passing on whether the server refused a failure, or it found no answer.
  void CompleteNext(KxMapDataRequest& next, eKxMapRequestResult result) const;

 private:
  // Gone after every member of the derived request: a base's members go
  // after the derived class's.
  const std::shared_ptr<const void> m_life = std::make_shared<char>(0);
  std::atomic<bool> m_serverRefused{false};
  bool m_revalidate = false;
  // 0: answered; else the returns count at the transfer's start, plus 1.
  std::atomic<uint64_t> m_unanswered{0};
  std::mutex m_completing;
};
