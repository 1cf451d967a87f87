#include "GenericProxy/Network/KxCacheRefreshes.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "GenericProxy/Network/KxCacheRefreshData.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapNetworkReturns.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Log.h"
#include "foundation/Time.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCachingNetworkResourceProxy");

namespace {

int64_t NowMs() { return Kx::Foundation::FoundationFactory::GetTimeObj()->steadyTimeInMs(); }

}  // namespace

struct KxCacheRefreshes::State : std::enable_shared_from_this<State> {
  enum class Phase { Running, Waiting, Quiet };
  struct Entry {
    Phase phase = Phase::Running;
    std::shared_ptr<KxCache> cache;
    std::string source;
    std::optional<long> defaultLifetime;
    // Each requester's hook, with what it was served.
    std::vector<std::pair<std::function<void()>, KxCacheDigest>> hooks;
    // The running download, and which attempt it is.
    std::weak_ptr<IKxMapResourceData> running;
    uint64_t attempt = 0;
    // Waiting: the next delay in seconds, when it is due (steady ms), and
    // the network's returns as the failed attempt began.
    int64_t delay = KxMapTile::m_initRetryDelayTime.load();
    int64_t due = 0;
    std::optional<uint64_t> unanswered;
    // Quiet: until when (steady ms).
    int64_t quietUntil = 0;
  };
  using Start = std::shared_ptr<IKxMapResourceData>;

  explicit State(Send send) : send(std::move(send)) {}

  // Under the mutex: the entry's next attempt, to be sent once it is let go.
  Start Begin(const std::string& name, Entry& entry) {
    entry.phase = Phase::Running;
    const uint64_t attempt = entry.attempt = ++attempts;
    auto download = std::make_shared<KxCacheRefreshData>(
        name, entry.cache, entry.source, entry.defaultLifetime,
        [weak = weak_from_this(), name, attempt](const KxCacheRefreshData::Outcome& outcome) {
          if (const std::shared_ptr<State> state = weak.lock()) state->Finished(name, attempt, outcome);
        });
    entry.running = download;
    return download;
  }

  // Under the mutex: the attempt brought no answer (or none came at all).
  void Failed(const std::string& name, Entry& entry, std::optional<uint64_t> unanswered, int64_t now) {
    entry.phase = Phase::Waiting;
    entry.running.reset();
    entry.unanswered = unanswered;
    entry.due = now + entry.delay * 1000;
    KX_LOG(s_topic, LogLevel_Info) << "refresh(\"" << MaskUrl(name) << "\"): no answer, again in " << entry.delay
                                   << " s or once the network is back";
    entry.delay = KxMapTile::NextRetryDelay(entry.delay);
  }

  void Finished(const std::string& name, uint64_t attempt, const KxCacheRefreshData::Outcome& outcome) {
    std::vector<std::function<void()>> replaced;
    {
      std::lock_guard<std::mutex> lock(mutex);
      const auto found = entries.find(name);
      if (found == entries.end() || found->second.attempt != attempt || found->second.phase != Phase::Running) return;
      Entry& entry = found->second;
      const int64_t now = NowMs();
      if (!outcome.answered && outcome.unanswered) {
        Failed(name, entry, outcome.unanswered, now);
        return;
      }
      // Answered: with what replaced the entry, or with what it held, or
      // with a failure the server gave (the next request asks again). A
      // requester asks again when the entry holds other bytes than it was
      // served, whichever process wrote them.
      for (auto& [hook, served] : entry.hooks) {
        if (outcome.held && served != *outcome.held) replaced.push_back(std::move(hook));
      }
      entry = Entry();
      entry.phase = Phase::Quiet;
      entry.quietUntil = now + kQuietMs;
    }
    if (!replaced.empty()) {
      KX_LOG(s_topic, LogLevel_Info) << "refresh(\"" << MaskUrl(name) << "\"): holds another answer, "
                                     << replaced.size() << " to ask again";
    }
    for (const auto& hook : replaced) hook();
  }

  void SendAll(const std::vector<Start>& starts) {
    for (const Start& start : starts) send(start, kPriority);
  }

  const Send send;
  mutable std::mutex mutex;
  // Attempts begun, numbering each.
  uint64_t attempts = 0;
  std::map<std::string, Entry> entries;
  bool fullLogged = false;
};

KxCacheRefreshes::KxCacheRefreshes(Send send) : m_state(std::make_shared<State>(std::move(send))) {}

KxCacheRefreshes::~KxCacheRefreshes() = default;

void KxCacheRefreshes::Want(Wanted wanted) {
  State& state = *m_state;
  State::Start start;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    auto found = state.entries.find(wanted.name);
    if (found == state.entries.end()) {
      if (state.entries.size() >= kMostNames) {
        if (!state.fullLogged) {
          KX_LOG(s_topic, LogLevel_Warning) << "refresh: " << kMostNames
                                            << " names already wait; more are refreshed when asked for again";
        }
        state.fullLogged = true;
        return;
      }
      // A new name starts as one whose quiet time is over.
      found = state.entries.emplace(wanted.name, State::Entry()).first;
      found->second.phase = State::Phase::Quiet;
    }
    State::Entry& entry = found->second;
    // Just refreshed: what was served is what the source has.
    if (entry.phase == State::Phase::Quiet && NowMs() < entry.quietUntil) return;
    if (wanted.replaced) {
      if (entry.hooks.size() >= kMostHooks) entry.hooks.erase(entry.hooks.begin());
      entry.hooks.emplace_back(std::move(wanted.replaced), wanted.served);
    }
    // One download per name: a running one serves this requester too, and
    // a waiting one waits for its time.
    if (entry.phase == State::Phase::Running && !entry.running.expired()) return;
    if (entry.phase == State::Phase::Waiting) return;
    entry.cache = std::move(wanted.cache);
    entry.source = std::move(wanted.source);
    entry.defaultLifetime = wanted.defaultLifetime;
    start = state.Begin(found->first, entry);
  }
  state.SendAll({start});
}

void KxCacheRefreshes::Poll() {
  State& state = *m_state;
  std::vector<State::Start> starts;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.entries.empty()) return;
    const int64_t now = NowMs();
    const uint64_t returns = KxMapNetworkReturns::Count();
    for (auto it = state.entries.begin(); it != state.entries.end();) {
      State::Entry& entry = it->second;
      switch (entry.phase) {
        case State::Phase::Running:
          // Dropped without an answer (the network proxy cancelled all).
          if (entry.running.expired()) state.Failed(it->first, entry, std::nullopt, now);
          break;
        case State::Phase::Waiting:
          if (now >= entry.due || (entry.unanswered && returns > *entry.unanswered)) {
            starts.push_back(state.Begin(it->first, entry));
          }
          break;
        case State::Phase::Quiet:
          if (now >= entry.quietUntil) {
            it = state.entries.erase(it);
            continue;
          }
          break;
      }
      ++it;
    }
    if (state.entries.size() < kMostNames) state.fullLogged = false;
  }
  state.SendAll(starts);
}

size_t KxCacheRefreshes::Waiting() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  size_t waiting = 0;
  for (const auto& entry : m_state->entries) waiting += entry.second.phase == State::Phase::Waiting;
  return waiting;
}
