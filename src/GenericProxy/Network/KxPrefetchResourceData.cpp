/*
 * Withholds the storing of a prefetched answer when the call's budget refuses its size.
 * SetResource must run before SetRequestResult, which reads the length noted there.
 */
#include "GenericProxy/Network/KxPrefetchResourceData.h"

#include <utility>

#include "GenericProxy/Prefetch/KxPrefetchBudget.h"

KxPrefetchResourceData::KxPrefetchResourceData(const std::string& url, const std::shared_ptr<KxCache>& cache,
                                               std::shared_ptr<KxPrefetchBudget> budget)
    : KxCacheResourceData(url, cache), m_budget(std::move(budget)) {}

void KxPrefetchResourceData::SetResource(const KxMapResource& resource) {
  // A resource without data counts as length 0 whatever its length field says, so the budget is
  // not asked about it.
  m_length = resource.data ? resource.length : 0;
  KxCacheResourceData::SetResource(resource);
}

void KxPrefetchResourceData::SetRequestResult(eKxMapRequestResult result) {
  // An empty body is not stored, so it takes nothing of the budget.
  if (result == eKxMapRequestResult_Complete && m_length > 0 && !m_budget->Admit(m_length)) return;
  KxCacheResourceData::SetRequestResult(result);
}
