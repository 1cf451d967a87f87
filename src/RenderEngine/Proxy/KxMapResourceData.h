#pragma once
// The concrete resource request: stores the delivered bytes, logs the
// completion and lets another thread wait for it.
#include <condition_variable>
#include <mutex>
#include <string>

#include "RenderEngine/Proxy/IKxMapResourceData.h"

class KxMapResourceData : public IKxMapResourceData {
 public:
  explicit KxMapResourceData(const std::string& name);
  explicit KxMapResourceData(const char* name);
  // Requests alive and their results are counted in the engine statistics.
  ~KxMapResourceData() override;
  KxMapResourceData(const KxMapResourceData&) = delete;
  KxMapResourceData& operator=(const KxMapResourceData&) = delete;

  const std::string& GetResourceName() const override { return m_resourceName; }
  void SetResource(const KxMapResource& resource) override;
  // Logs the result, records it, marks the request ready and wakes every
  // waiter. Derived kinds do their own work first and call this last.
  void SetRequestResult(eKxMapRequestResult result) override;

  // Read under the request's mutex, so a consumer may poll while a worker
  // completes the request.
  eKxMapRequestResult GetResult() const;
  bool Ready() const;

  // The result once the request completed within `milliseconds`; Fail when
  // the time ran out first.
  eKxMapRequestResult Wait(long milliseconds);

 protected:
  // A copy of the delivered bytes' record (the bytes themselves are shared).
  KxMapResource GetResource() const;

 private:
  const std::string m_resourceName;
  mutable std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_ready = false;
  eKxMapRequestResult m_result = eKxMapRequestResult_Pending;
  KxMapResource m_resource;
};
