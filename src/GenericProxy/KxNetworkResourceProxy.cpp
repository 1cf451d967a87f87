#include "GenericProxy/KxNetworkResourceProxy.h"

#include <algorithm>
#include <cassert>
#include <ctime>

#include "GenericProxy/KxCacheControl.h"
#include "GenericProxy/KxResourcePool.h"
#include "GenericProxy/KxUrlWithProxy.h"
#include "RenderEngine/Proxy/IKxMapResourceData.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/Time.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"
#include "url/MaskUrl.h"
#include "url/ServiceUrl.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxNetworkResourceProxy");

// At shutdown queued tasks are dropped and running ones finish.
class KxNetworkResourceProxy::Pool
    : public KxResourcePool<boost::threadpool::wait_for_active_tasks> {
 public:
  using thread_pool::thread_pool;
};

namespace {

// The statuses that say the server has no such resource. Every other error
// status (a refusal such as 401 or 403, a server error, a status it could
// not be read) is a failure: it is retried on its back-off and never taken
// for "nothing here".
bool IsMissing(long status) { return status == 404 || status == 410; }

// " (reason: the HTTP library's text)" after a failed transfer's URL.
struct Because {
  KxUrl::Failure failure;
};

std::ostream& operator<<(std::ostream& out, const Because& because) {
  const KxUrl::Failure& failure = because.failure;
  if (failure.reason.empty()) return out;
  out << " (" << failure.reason;
  // The library's text may quote a URL: its key stays masked.
  if (!failure.detail.empty()) out << ": " << MaskUrl(failure.detail);
  return out << ")";
}

// The address a transfer asked for, masked, and after a redirect the one
// that answered: a failure there is named where it happened.
struct Address {
  const std::string& asked;
  std::string answered;
};

std::ostream& operator<<(std::ostream& out, const Address& address) {
  out << MaskUrl(address.asked);
  if (address.answered.empty() || address.answered == address.asked) return out;
  return out << " (redirected to " << MaskUrl(address.answered) << ")";
}

}  // namespace

std::shared_ptr<KxNetworkResourceProxy> KxNetworkResourceProxy::Create(unsigned int threadCount) {
  return std::shared_ptr<KxNetworkResourceProxy>(new KxNetworkResourceProxy(threadCount));
}

// A pool without threads would never run its requests: a programming error.
static unsigned int CheckedThreadCount(unsigned int threadCount) {
  assert(threadCount > 0 && "a network proxy needs at least one thread per pool");
  if (threadCount > 0) return threadCount;
  KX_LOG(s_topic, LogLevel_Error) << "thread count of 0: using 1";
  return 1;
}

KxNetworkResourceProxy::KxNetworkResourceProxy(unsigned int threadCount)
    : m_threadCount(CheckedThreadCount(threadCount)) {}

KxNetworkResourceProxy::~KxNetworkResourceProxy() {
  CancelAll();
  // Tasks call back into this object, so no pool may outlive this line: each
  // drops its queued tasks and waits for the running ones.
  m_pools.clear();
}

bool KxNetworkResourceProxy::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data) {
  if (data) {
    KX_LOG(s_topic, LogLevel_Error) << "no support for synchronous request; url: " << MaskUrl(data->GetResourceName())
                                    << "; cache: " << data->GetCacheName();
  }
  return false;
}

void KxNetworkResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority) {
  if (!data) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_cancelAll) {
    KX_LOG(s_topic, LogLevel_Verbose) << "all canceled, dropping: " << MaskUrl(data->GetResourceName());
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "requesting resource: " << MaskUrl(data->GetResourceName())
                                    << "\npriority: " << priority;
  // Asked again while it waits: the answer it waits for completes it once.
  if (WaitingFor(data)) return;
  KxUrlStatistics::GetInstance()->NoteResourceRequest();
  const std::string& name = data->GetResourceName();
  std::shared_ptr<Transfer>& transfer = m_transfers[name];
  if (!transfer) {
    transfer = std::make_shared<Transfer>();
    transfer->name = name;
    // Never two transfers of one name at once: this one waits for the end
    // of the aborted one.
    if (m_aborting.count(name)) transfer->state = Transfer::State::Held;
  } else {
    KX_LOG(s_topic, LogLevel_Verbose) << "joining the transfer in flight: " << MaskUrl(name);
  }
  transfer->waiting.push_back(data);
  // A request that joins a queued transfer may come from a pool that runs
  // sooner, or with a higher priority: the transfer is queued there too.
  if (transfer->state == Transfer::State::Queued) Queue(transfer, data->GetRequestSource(), priority);
  if (transfer->state == Transfer::State::Held) transfer->queues.emplace_back(data->GetRequestSource(), priority);
}

void KxNetworkResourceProxy::Queue(const std::shared_ptr<Transfer>& transfer, const std::string& source,
                                   unsigned int priority) {
  std::shared_ptr<Pool>& pool = m_pools[source];
  if (!pool) {
    pool = std::make_shared<Pool>(m_threadCount);
    // As many handles as threads, so no task ever waits for one.
    for (unsigned i = 0; i < m_threadCount; ++i) m_handles.push(std::make_shared<KxUrlWithProxy>());
  }
  pool->schedule(boost::threadpool::prio_task_func(priority, [this, transfer] { RunTransfer(transfer); }));
}

void KxNetworkResourceProxy::CancelRequest(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  KX_LOG(s_topic, LogLevel_Verbose) << "canceling request: " << MaskUrl(data->GetResourceName());
  if (const std::shared_ptr<Transfer> transfer = WaitingFor(data)) Leave(*transfer, data);
}

std::shared_ptr<KxNetworkResourceProxy::Transfer> KxNetworkResourceProxy::WaitingFor(const Request& data) const {
  const auto waits = [&data](const Transfer& transfer) {
    return std::find(transfer.waiting.begin(), transfer.waiting.end(), data) != transfer.waiting.end();
  };
  const std::string& name = data->GetResourceName();
  const auto current = m_transfers.find(name);
  if (current != m_transfers.end() && waits(*current->second)) return current->second;
  const auto [first, last] = m_handingOut.equal_range(name);
  for (auto answered = first; answered != last; ++answered) {
    if (waits(*answered->second)) return answered->second;
  }
  return nullptr;
}

void KxNetworkResourceProxy::Leave(Transfer& transfer, const Request& data) {
  std::vector<Request>& waiting = transfer.waiting;
  waiting.erase(std::find(waiting.begin(), waiting.end(), data));
  // Others still want the answer: the transfer goes on without this one.
  // An answer being handed out has no transfer left to end.
  if (waiting.empty() && transfer.state != Transfer::State::Ended) Drop(transfer);
}

void KxNetworkResourceProxy::Drop(Transfer& transfer) {
  if (transfer.state == Transfer::State::Running) {
    // The flag stays set until the handle's next transfer, so the download
    // ends with Canceled wherever its worker is, started or about to start.
    transfer.url->Cancel();
    transfer.state = Transfer::State::Aborting;
    m_aborting.insert(transfer.name);
  } else {
    transfer.state = Transfer::State::Ended;
    transfer.queues.clear();
  }
  Retire(transfer);
}

void KxNetworkResourceProxy::ReleaseHeld(const std::string& name) {
  m_aborting.erase(name);
  const auto found = m_transfers.find(name);
  if (found == m_transfers.end() || found->second->state != Transfer::State::Held) return;
  const std::shared_ptr<Transfer> transfer = found->second;
  transfer->state = Transfer::State::Queued;
  for (const auto& [source, priority] : transfer->queues) Queue(transfer, source, priority);
  transfer->queues.clear();
}

bool KxNetworkResourceProxy::CancelQueuedRequest(const std::shared_ptr<IKxMapResourceData>& data) {
  if (!data) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::shared_ptr<Transfer> transfer = WaitingFor(data);
  if (!transfer || (transfer->state != Transfer::State::Queued && transfer->state != Transfer::State::Held)) {
    return false;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "canceling queued request: " << MaskUrl(data->GetResourceName());
  Leave(*transfer, data);
  return true;
}

void KxNetworkResourceProxy::RequestResourcePrefetch(const std::string& url, const std::string& cacheName,
                                                     unsigned int priority) {
  KX_LOG(s_topic, LogLevel_Error) << "no support for prefetch; url: " << MaskUrl(url) << "; cache: " << cacheName
                                  << "; priority: " << priority;
}

void KxNetworkResourceProxy::EnableHttpProxy(const std::string& host, int port, const std::string& user,
                                             const std::string& password) {
  // Taken as read, it would send every request to the host that the
  // password's start names: the settings stay as they were.
  const std::string fault = Kx::Url::ServiceUrl::PasswordFault(host);
  if (!fault.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << Kx::Url::ServiceUrl::Refusal("HTTP proxy", host, fault);
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_proxyVersion;
  m_proxyEnabled = true;
  m_proxyHost = host;
  m_proxyPort = port;
  m_proxyUser = user;
  m_proxyPassword = password;
}

void KxNetworkResourceProxy::DisableHttpProxy() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_proxyVersion;
  m_proxyEnabled = false;
}

bool KxNetworkResourceProxy::IsPending(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_transfers.count(name) != 0;
}

void KxNetworkResourceProxy::CancelAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_cancelAll = true;
  for (const auto& [name, transfer] : m_transfers) {
    if (transfer->state == Transfer::State::Running) {
      transfer->url->Cancel();
    } else {
      transfer->waiting.clear();
      transfer->queues.clear();
      transfer->state = Transfer::State::Ended;
    }
  }
  m_transfers.clear();
}

void KxNetworkResourceProxy::Retire(const Transfer& transfer) {
  const auto found = m_transfers.find(transfer.name);
  if (found == m_transfers.end() || found->second.get() != &transfer) return;
  m_transfers.erase(found);
  if (m_transfers.empty()) KX_LOG(s_topic, LogLevel_Info) << "cleared request queue";
}

void KxNetworkResourceProxy::Synchronize(KxUrlWithProxy& handle) {
  if (handle.Synchronized(m_proxyVersion)) return;
  if (m_proxyEnabled) {
    handle.Set(m_proxyVersion, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword);
    // The host as given may hold a user and password.
    KX_LOG(s_topic, LogLevel_Verbose) << "handle at proxy version " << m_proxyVersion << ": through "
                                      << MaskUrl(m_proxyHost + ":" + std::to_string(m_proxyPort));
  } else {
    handle.Set(m_proxyVersion);
    KX_LOG(s_topic, LogLevel_Verbose) << "handle at proxy version " << m_proxyVersion << ": direct";
  }
}

void KxNetworkResourceProxy::RunTransfer(const std::shared_ptr<Transfer>& transfer) {
  const std::string& url = transfer->name;
  std::shared_ptr<KxUrlWithProxy> handle = m_handles.pop().value_or(nullptr);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cancelled while queued, or started from another queue.
    if (m_cancelAll || transfer->state != Transfer::State::Queued) {
      if (handle) m_handles.push(handle);
      return;
    }
    KX_LOG(s_topic, LogLevel_Verbose) << "handle request: " << MaskUrl(url);
    if (handle) {
      Synchronize(*handle);
      // Armed here, under the mutex that every Cancel of this transfer
      // takes: a cancel from now on is kept, however late the download
      // starts.
      handle->Url()->ClearCancel();
      transfer->url = handle->Url();
      transfer->state = Transfer::State::Running;
    } else {
      KX_LOG(s_topic, LogLevel_Warning) << "no free handle: " << MaskUrl(url);
      Retire(*transfer);
      Answered(transfer);
    }
  }
  if (!handle) {
    HandOut(*transfer, Answer());
    return;
  }

  KX_LOG(s_topic, LogLevel_Verbose) << "handle url: " << MaskUrl(url);
  const Answer answer = Fetch(url, *handle->Url());
  KX_LOG(s_topic, LogLevel_Verbose) << "url handled: " << MaskUrl(url);
  {
    // A request made from here on starts a new transfer: it may be a retry
    // that this answer would not satisfy.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handles.push(handle);
    if (transfer->state == Transfer::State::Aborting) {
      ReleaseHeld(url);
    } else {
      Retire(*transfer);
    }
    Answered(transfer);
  }
  HandOut(*transfer, answer);
}

void KxNetworkResourceProxy::Answered(const std::shared_ptr<Transfer>& transfer) {
  transfer->state = Transfer::State::Ended;
  transfer->url.reset();
  m_handingOut.emplace(transfer->name, transfer);
}

void KxNetworkResourceProxy::HandOut(Transfer& transfer, const Answer& answer) {
  for (;;) {
    Request next;
    {
      // Taken one at a time: a cancel that comes before a request's turn
      // still finds it.
      std::lock_guard<std::mutex> lock(m_mutex);
      std::vector<Request>& waiting = transfer.waiting;
      if (waiting.empty()) {
        const auto [first, last] = m_handingOut.equal_range(transfer.name);
        m_handingOut.erase(std::find_if(first, last, [&transfer](const auto& entry) {
          return entry.second.get() == &transfer;
        }));
        return;
      }
      next = waiting.front();
      waiting.erase(waiting.begin());
    }
    Deliver(*next, answer);
  }
}

KxNetworkResourceProxy::Answer KxNetworkResourceProxy::Fetch(const std::string& name, KxUrl& url) const {
  std::vector<char> body;
  std::vector<std::string> headers;
  const uint64_t returns = KxMapNetworkReturns::Count();
  // Every clock: the device clock (else this process's steady clock) orders
  // it against other requests whatever is done to the date meanwhile.
  const Kx::Foundation::ClockReadings sent = Kx::Foundation::FoundationFactory::GetTimeObj()->readClocks();
  const KxUrl::ErrorCode code = url.Get(name, body, headers, -1, "");
  long status = 0;
  Answer answer;
  const Address address{name, url.EffectiveURL()};
  switch (code) {
    case KxUrl::OK:
      if (url.ResponseCode(status) != KxUrl::OK) {
        KX_LOG(s_topic, LogLevel_Warning) << "no status in the answer: " << address;
      } else if (status == 304) {
        KX_LOG(s_topic, LogLevel_Warning) << "not modified (304) without a condition asked: " << address;
      } else if (status >= 200 && status <= 299) {
        KX_LOG(s_topic, LogLevel_Verbose) << "success: " << address;
        answer.result = eKxMapRequestResult_Complete;
      } else {
        // A redirect without an address to follow, or an interim answer.
        KX_LOG(s_topic, LogLevel_Warning) << (status >= 300 && status <= 399 ? "redirect not followed: "
                                                                              : "no final answer: ")
                                          << address << " (" << status << ")";
      }
      break;
    case KxUrl::Canceled:
      // Only this proxy cancels a transfer: none waits for it any longer
      // (the view moved on, its engine ended), or its sources or the
      // process end. Routine, not a fault.
      KX_LOG(s_topic, LogLevel_Verbose) << "canceled: " << address;
      break;
    case KxUrl::CouldntConnect:
      KX_LOG(s_topic, LogLevel_Warning) << "couldn't connect: " << address << Because{url.LastFailure()};
      break;
    case KxUrl::HttpError: {
      // Only statuses of 400 or more end a transfer with HttpError: the
      // server's, or with none of its, the proxy's refusal of the tunnel.
      if (url.ResponseCode(status) != KxUrl::OK) status = 0;
      const KxUrl::Failure failure = url.LastFailure();
      if (status == 0 && !failure.reason.empty()) {
        KX_LOG(s_topic, LogLevel_Warning) << "proxy error: " << address << Because{failure};
        // Its status tells a refusal, never that the server has no such
        // resource.
        status = failure.proxyStatus;
        answer.result = eKxMapRequestResult_Fail;
      } else if (IsMissing(status)) {
        // The server has no such resource, as at the edge of a tile set:
        // an answer, not a fault.
        KX_LOG(s_topic, LogLevel_Info) << "not found: " << address << " (" << status << ")";
        answer.result = eKxMapRequestResult_NotFound;
      } else {
        // A refusal (a key, a referrer, a quota) is the host's to mend, a
        // server error the service's.
        const char* const what = KxMapDataRequest::IsRefusalStatus(status) ? "refused: "
                                 : status >= 500                           ? "server error: "
                                                                           : "request error: ";
        KX_LOG(s_topic, LogLevel_Warning) << what << address << " (" << status << ")";
        answer.result = eKxMapRequestResult_Fail;
      }
      break;
    }
    default:
      KX_LOG(s_topic, LogLevel_Warning) << "KxUrl::Error: " << code << ": " << address
                                        << Because{url.LastFailure()};
      break;
  }

  if (answer.result == eKxMapRequestResult_Complete) {
    // One copy of the bytes, shared read-only by every request of the transfer.
    answer.resource.data.reset(new unsigned char[body.size()]);
    std::copy(body.begin(), body.end(), answer.resource.data.get());
    answer.resource.size = answer.resource.length = static_cast<uint32_t>(body.size());
  }
  // How long "there is none" holds may be stated as for bytes. Answers are
  // ordered by when the device asked: the processes that share a cache
  // share its clock, while servers' Date lines disagree with each other and
  // with it.
  if (answer.result != eKxMapRequestResult_Fail) {
    answer.expiry = FindExpirationDate(headers);
    answer.made = sent;
  }
  answer.refused = answer.result == eKxMapRequestResult_Fail && KxMapDataRequest::IsRefusalStatus(status);
  NoteReach(name, url, code, answer, returns);
  return answer;
}

void KxNetworkResourceProxy::NoteReach(const std::string& name, const KxUrl& url, KxUrl::ErrorCode code,
                                       Answer& answer, uint64_t returns) {
  long status = 0;
  if (url.ResponseCode(status) != KxUrl::OK) status = 0;
  if (status > 0) {
    KxMapNetworkReturns::NoteAnswer(name);
  } else if (code != KxUrl::Canceled && code != KxUrl::HttpError && answer.result == eKxMapRequestResult_Fail) {
    // Not even a status line: no connection, one dropped or stalled. (An
    // HTTP proxy that refused the tunnel did answer, for the network.)
    KxMapNetworkReturns::NoteNoAnswer(name);
    answer.unanswered = returns;
  }
}

void KxNetworkResourceProxy::Deliver(IKxMapResourceData& data, const Answer& answer) {
  if (answer.expiry) data.SetExpirationDate(*answer.expiry);
  if (answer.made) data.SetAnswerTime(*answer.made);
  if (answer.result == eKxMapRequestResult_Complete) data.SetResource(answer.resource);
  data.SetServerRefused(answer.refused);
  data.SetUnanswered(answer.unanswered);
  data.SetRequestResult(answer.result);
}

std::optional<long> KxNetworkResourceProxy::FindExpirationDate(const std::vector<std::string>& headers) const {
  const KxCacheControl control = KxCacheControl::Read(headers);
  const long now = Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr);
  long expiry = now;
  switch (control.kind) {
    case KxCacheControl::None:
      return std::nullopt;
    case KxCacheControl::BadMaxAge:
      KX_LOG(s_topic, LogLevel_Error) << "failed to read max age: " << control.badValue;
      return std::nullopt;
    case KxCacheControl::MaxAge:
      expiry = now + static_cast<long>(control.seconds);
      break;
    case KxCacheControl::Default:
      expiry = now + m_defaultExpiration;
      break;
    case KxCacheControl::Now:
      break;
  }
  if (s_topic.IsEnabled(LogLevel_Verbose)) {
    // The reentrant form: pool threads log at the same time.
    const time_t t = static_cast<time_t>(expiry);
    tm utc{};
    char text[32] = "";
    if (gmtime_r(&t, &utc)) strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &utc);
    KX_LOG(s_topic, LogLevel_Verbose) << "FindExpirationDate: " << text;
  }
  return expiry;
}
