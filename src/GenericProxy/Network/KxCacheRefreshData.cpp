#include "GenericProxy/Network/KxCacheRefreshData.h"

#include <utility>

#include "GenericProxy/Cache/KxCacheNotFound.h"

KxCacheRefreshData::KxCacheRefreshData(const std::string& url, const std::shared_ptr<KxCache>& cache,
                                       const std::string& source, std::optional<long> defaultLifetime, Done done)
    : KxCacheResourceData(url, cache), m_done(std::move(done)) {
  SetRequestSource(source);
  if (defaultLifetime) SetDefaultLifetime(*defaultLifetime);
}

void KxCacheRefreshData::SetRequestResult(eKxMapRequestResult result) {
  Outcome outcome;
  std::optional<KxMapResource> held;
  switch (result) {
    case eKxMapRequestResult_Complete:
      outcome.answered = true;
      // An empty body is no answer to keep: the entry stays.
      if (HasResource() && Resource().data && Resource().length > 0) held = Keep(Resource(), ExpiryOf(false));
      break;
    case eKxMapRequestResult_NotFound:
      outcome.answered = true;
      held = Keep(KxCacheNotFound::Marker(), ExpiryOf(true));
      break;
    default:
      outcome.unanswered = Unanswered();
      break;
  }
  // Another process may have refreshed the entry meanwhile, whatever this
  // answer was; with no answer at all the refresh is tried again.
  if (!held && !outcome.unanswered) held = Held();
  if (held) outcome.held = KxCacheDigest::Of(*held);
  if (m_done) m_done(outcome);
}
