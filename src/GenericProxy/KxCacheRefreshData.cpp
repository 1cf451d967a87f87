/*
 * Turns the result of a download nobody waits for into one outcome for its owner: the cache entry
 * is replaced or left alone first, then the callback, if there is one, hears of it.
 */
#include "GenericProxy/KxCacheRefreshData.h"

#include <utility>

#include "GenericProxy/KxCacheNotFound.h"

KxCacheRefreshData::KxCacheRefreshData(const std::string& url, const std::shared_ptr<KxCache>& cache,
                                       const std::string& source, std::optional<long> defaultLifetime, Done done)
    : KxCacheResourceData(url, cache), m_done(std::move(done)) {
  SetRequestSource(source);
  if (defaultLifetime) SetDefaultLifetime(*defaultLifetime);
}

void KxCacheRefreshData::SetRequestResult(eKxMapRequestResult result) {
  Outcome outcome;
  switch (result) {
    case eKxMapRequestResult_Complete:
      outcome.answered = true;
      // An empty body is no answer to keep: the entry stays.
      if (HasResource() && Resource().data && Resource().length > 0) {
        // An empty Complete skips this and so reports answered without changed.
        outcome.changed = Replace(Resource(), ExpiryOf(false));
      }
      break;
    case eKxMapRequestResult_NotFound:
      outcome.answered = true;
      outcome.changed = Replace(KxCacheNotFound::Marker(), ExpiryOf(true));
      break;
    // Whatever else ends the download leaves the entry untouched, with answered and changed both
    // false.
    default:
      outcome.unanswered = Unanswered();
      break;
  }
  if (m_done) m_done(outcome);
}
