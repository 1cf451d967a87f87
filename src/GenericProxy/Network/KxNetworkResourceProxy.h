#pragma once
// The last link of the resource chain: fetches resources named by URLs with
// an HTTP GET on a worker pool chosen by the request's source ("vector",
// "traffic", "raster", "Landmarks", "default"), each pool with as many
// reusable HTTP handles as threads, and completes each request with its
// bytes, its expiry and a result:
//   2xx                               Complete
//   404, 410                          NotFound (final for a tile)
//   401, 403                          Fail, marked as refused by the server
//   any other status of 400 or more   Fail (the engine retries later)
//   1xx, 3xx, 304, no connection,
//   cancel, any other failure         Fail
// Complete and NotFound carry the expiry their Cache-Control lines state, and
// when they were asked for: the transfer's start by the device's clock. A
// failure with no answer at all (no connection, one dropped or stalled) is
// marked so (KxMapDataRequest::SetUnanswered), and a server's first answer
// after it gave none counts as the network's return (KxMapNetworkReturns).
// One URL has one transfer at a time: a request for a name that is queued or
// running joins that transfer, and every request that joined it completes
// with its answer. A slow server thus never has a tile fetched twice, nor one
// slow tile holding several workers. The answer is handed to its requests
// one at a time. A request that is cancelled before its own completion has
// begun (while its transfer is queued or running, or while the answer goes
// to the requests before it) leaves its transfer and is never completed; a
// cancel that comes once its completion has begun does not stop that
// completion. The last request to leave a transfer ends it, at whatever point
// it is, and a request of the name made before that transfer has ended waits
// for its end, then gets a transfer of its own. The proxy mutex is never held
// during a download or a completion: a completion may request or cancel.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Engine/KxThreadSafeQueue.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"
#include "url/KxMapResource.h"
#include "foundation/Time.h"
#include "url/KxUrl.h"

class KxUrlWithProxy;

class KxNetworkResourceProxy : public IKxMapResourceProxy {
 public:
  // `threadCount` threads and handles for each request source; must be
  // greater than 0. Threads and handles are made on a source's first request.
  static std::shared_ptr<KxNetworkResourceProxy> Create(unsigned int threadCount);
  // Cancels everything, then waits for the running downloads to end.
  ~KxNetworkResourceProxy() override;
  KxNetworkResourceProxy(const KxNetworkResourceProxy&) = delete;
  KxNetworkResourceProxy& operator=(const KxNetworkResourceProxy&) = delete;

  // Not supported: logs and returns false without completing the request.
  bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) override;
  // Queues the request on its source's pool; a higher priority runs first.
  // A request for a name already queued or running joins that transfer; one
  // that joins a queued transfer also queues it on its own pool with its own
  // priority, and the transfer starts from whichever queue reaches it first.
  // A request object asked again while it waits, for a transfer or for its
  // turn at an answer, is one request: neither added nor counted again. One
  // made once its answer arrived starts a new transfer.
  void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) override;
  // The request leaves its transfer and is never completed, unless its
  // completion has begun. A transfer that no request waits for any more
  // never starts, or is aborted.
  void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) override;
  bool PrefetchSupported(const std::string& cacheName) const override { return false; }
  // Not supported: logs only.
  void RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                               unsigned int priority) override;
  // Each takes effect on the downloads that start after it. A proxy host
  // with an "@" after its host (a password's "/", "?" or "#" not
  // percent-encoded) is refused with an error line and changes nothing.
  void EnableHttpProxy(const std::string& host, int port, const std::string& user,
                       const std::string& password) override;
  void DisableHttpProxy() override;

  // Withdraws the request from a transfer that has not started yet and
  // returns true; it is never completed. A running download goes on and the
  // request stays to be completed. For a wrapper that queued its own request
  // for a caller's and must not abort a download it will keep.
  bool CancelQueuedRequest(const std::shared_ptr<IKxMapResourceData>& data);
  // Whether a transfer of that name is queued or running.
  bool IsPending(const std::string& name) const;
  // Aborts the running downloads (the requests waiting for them complete
  // with Fail); queued requests and any made later are never completed.
  void CancelAll();

  // The expiry (seconds since 1970) that the Cache-Control lines among the
  // response header lines give; none when they give none.
  std::optional<long> FindExpirationDate(const std::vector<std::string>& headers) const;

 private:
  explicit KxNetworkResourceProxy(unsigned int threadCount);

  class Pool;
  using Request = std::shared_ptr<IKxMapResourceData>;

  // One download of one name and the requests waiting for its answer, from
  // the first request until the last of them has been handed the answer.
  // Queued tasks refer to it; the first to run starts it, the others find it
  // taken and do nothing.
  struct Transfer {
    enum class State {
      Held,      // not queued yet: an aborted transfer of its name still ends
      Queued,
      Running,
      Aborting,  // running, but no request waits for it any more
      Ended,     // its answer, if any, goes to the requests still waiting
    };
    std::string name;
    State state = State::Queued;
    std::vector<Request> waiting;
    // Where a held transfer is to be queued once it may start: the source
    // and priority of each request that asked for it.
    std::vector<std::pair<std::string, unsigned>> queues;
    // The handle's client while running, for an abort.
    std::shared_ptr<KxUrl> url;
  };
  // What one download brought, handed to every request of its transfer.
  struct Answer {
    eKxMapRequestResult result = eKxMapRequestResult_Fail;
    KxMapResource resource;
    std::optional<long> expiry;
    // When it was asked for: when the transfer began.
    std::optional<Kx::Foundation::ClockReadings> made;
    bool refused = false;
    // No answer at all: the network's returns as the transfer began.
    std::optional<uint64_t> unanswered;
  };

  // Under the proxy mutex.
  void Queue(const std::shared_ptr<Transfer>& transfer, const std::string& source, unsigned int priority);
  void Synchronize(KxUrlWithProxy& handle);
  // The transfer takes no new requests: a later request of its name starts
  // another.
  void Retire(const Transfer& transfer);
  // The last request left the transfer: it never starts, or it is aborted.
  void Drop(Transfer& transfer);
  // An aborted transfer of `name` has ended: a transfer held for it starts.
  void ReleaseHeld(const std::string& name);
  // The transfer, joinable or handing its answer out, that the request
  // object waits for; null when none.
  std::shared_ptr<Transfer> WaitingFor(const Request& data) const;
  // The request, waiting for `transfer`, leaves it.
  void Leave(Transfer& transfer, const Request& data);
  // The transfer has its answer (or none): it ends, and its requests wait
  // for their turn at it.
  void Answered(const std::shared_ptr<Transfer>& transfer);

  void RunTransfer(const std::shared_ptr<Transfer>& transfer);
  // Completes the answered transfer's requests one at a time, each taken
  // under the mutex and completed without it.
  void HandOut(Transfer& transfer, const Answer& answer);
  Answer Fetch(const std::string& name, KxUrl& url) const;
  // Notes whether the server answered at all (KxMapNetworkReturns), and
  // marks an answer that never came.
  static void NoteReach(const std::string& name, const KxUrl& url, KxUrl::ErrorCode code, Answer& answer,
                        uint64_t returns);
  static void Deliver(IKxMapResourceData& data, const Answer& answer);

  const unsigned int m_threadCount;
  std::map<std::string, std::shared_ptr<Pool>> m_pools;
  mutable std::mutex m_mutex;
  unsigned m_proxyVersion = 0;
  bool m_proxyEnabled = false;
  std::string m_proxyHost;
  int m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  // The transfer that a new request of each name joins: held, queued, or
  // running and not aborted.
  std::map<std::string, std::shared_ptr<Transfer>> m_transfers;
  // The answered transfers whose requests are being completed, by name: a
  // cancel still reaches the requests whose turn has not come.
  std::multimap<std::string, std::shared_ptr<Transfer>> m_handingOut;
  // The names whose aborted transfer has not ended yet.
  std::set<std::string> m_aborting;
  KxThreadSafeQueue<std::shared_ptr<KxUrlWithProxy>> m_handles;
  const long m_defaultExpiration = 1800;
  bool m_cancelAll = false;
};
