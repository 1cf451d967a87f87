#pragma once
// The resource request that downloads one vector tile for a requester and,
// on completion, hands it the parsed message and the result.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class IKxVDProtoBufData;

class KxVectorProtoBufData : public KxMapResourceData {
 public:
  // Keeps the requester alive until this request is destroyed.
  KxVectorProtoBufData(const std::string& url, const std::shared_ptr<IKxVDProtoBufData>& target);

  // On Complete the requester receives the message parsed from the bytes,
  // then Complete; bytes that are no tile are refused and it receives Fail.
  // Other results pass unchanged, with the server's refusal of a failure.
  void SetRequestResult(eKxMapRequestResult result) override;
  // The requester's.
  std::function<void()> ReplacedHook() const override;

 private:
  const std::shared_ptr<IKxVDProtoBufData> m_target;
};
