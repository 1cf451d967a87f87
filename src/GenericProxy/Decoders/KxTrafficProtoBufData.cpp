/*
 * Handles the end of one traffic tile download. The bytes are parsed first, the target then gets
 * the message and after it the result, and the base class is told last.
 */
#include "GenericProxy/Decoders/KxTrafficProtoBufData.h"

#include "GenericProxy/Decoders/IKxTrafficProtoBufData.h"
#include "GenericProxy/Decoders/KxParseDownload.h"
#include "foundation/Log.h"
#include "map.traffic.pb.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("traffic");

KxTrafficProtoBufData::KxTrafficProtoBufData(const std::string& url,
                                             const std::shared_ptr<IKxTrafficProtoBufData>& target)
    : KxMapResourceData(url), m_target(target) {}

void KxTrafficProtoBufData::SetRequestResult(eKxMapRequestResult result) {
  if (result == eKxMapRequestResult_Complete) {
    auto response =
        KxParseDownloadOnArena<com::koramex::proto::map::TrafficResponse>(GetResource(), GetResourceName(), s_topic);
    if (response) {
      if (m_target) m_target->SetTrafficData(response);
    } else {
      RefuseResource();
      result = eKxMapRequestResult_Fail;
    }
  }
  // A failed parse has changed result by now, so the target and the base class both see Fail and
  // not the Complete that came in.
  if (m_target) CompleteNext(*m_target, result);
  KxMapResourceData::SetRequestResult(result);
}

// Without a target the returned std::function is empty, and calling an empty one throws, so it has
// to be tested first.
std::function<void()> KxTrafficProtoBufData::ReplacedHook() const { return m_target ? m_target->ReplacedHook() : nullptr; }
