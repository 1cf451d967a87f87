#pragma once
// The resource request that downloads one traffic tile for a decoder and, on
// completion, hands it the parsed message and the result.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class IKxTrafficProtoBufData;

class KxTrafficProtoBufData : public KxMapResourceData {
 public:
  // Keeps the decoder alive until this request is destroyed.
  KxTrafficProtoBufData(const std::string& url, const std::shared_ptr<IKxTrafficProtoBufData>& target);

  // On Complete the decoder receives the message parsed from the bytes,
  // then Complete; bytes that are no traffic tile are refused and it
  // receives Fail. Other results pass unchanged, with the server's refusal
  // of a failure.
  void SetRequestResult(eKxMapRequestResult result) override;
  // The requester's.
  std::function<void()> ReplacedHook() const override;

 private:
  const std::shared_ptr<IKxTrafficProtoBufData> m_target;
};
