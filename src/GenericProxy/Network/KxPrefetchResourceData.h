#pragma once
// The caching proxy's wrapper of one prefetch made by a prefetch call: its
// answer is stored only within the call's budget (KxPrefetchBudget).
#include <cstdint>
#include <memory>
#include <string>

#include "GenericProxy/Network/KxCacheResourceData.h"

class KxPrefetchBudget;

class KxPrefetchResourceData : public KxCacheResourceData {
 public:
  KxPrefetchResourceData(const std::string& url, const std::shared_ptr<KxCache>& cache,
                         std::shared_ptr<KxPrefetchBudget> budget);

  void SetResource(const KxMapResource& resource) override;
  // A download the budget has no room for completes without being stored.
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  const std::shared_ptr<KxPrefetchBudget> m_budget;
  uint32_t m_length = 0;
};
