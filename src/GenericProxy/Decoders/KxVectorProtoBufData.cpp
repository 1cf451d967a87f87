/*
 * Completes one vector tile download by parsing the bytes and passing the outcome on. The
 * requester is given the message before the result, so it can use the tile as soon as it hears
 * Complete; the base class comes last.
 */
#include "GenericProxy/Decoders/KxVectorProtoBufData.h"

#include "GenericProxy/Decoders/IKxVDProtoBufData.h"
#include "GenericProxy/Decoders/KxParseDownload.h"
#include "foundation/Log.h"
#include "map.vector.pb.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("vector");

KxVectorProtoBufData::KxVectorProtoBufData(const std::string& url, const std::shared_ptr<IKxVDProtoBufData>& target)
    : KxMapResourceData(url), m_target(target) {}

void KxVectorProtoBufData::SetRequestResult(eKxMapRequestResult result) {
  if (result == eKxMapRequestResult_Complete) {
    auto tile =
        KxParseDownloadOnArena<com::koramex::proto::map::VectorMapTile>(GetResource(), GetResourceName(), s_topic);
    if (tile) {
      if (m_target) m_target->SetVectorData(tile);
    } else {
      RefuseResource();
      // Overwritten so that both calls below report the failed parse.
      result = eKxMapRequestResult_Fail;
    }
  }
  if (m_target) CompleteNext(*m_target, result);
  KxMapResourceData::SetRequestResult(result);
}

// With no requester this is an empty function, which must not be called.
std::function<void()> KxVectorProtoBufData::ReplacedHook() const { return m_target ? m_target->ReplacedHook() : nullptr; }
