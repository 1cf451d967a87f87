/*
 * Turns a finished vector tile download into a tile message for its target, then passes the result
 * on to the target and to the base class.
 */
#include "GenericProxy/KxVectorProtoBufData.h"

#include "GenericProxy/IKxVDProtoBufData.h"
#include "GenericProxy/KxParseDownload.h"
#include "foundation/Log.h"
#include "map.vector.pb.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("vector");

KxVectorProtoBufData::KxVectorProtoBufData(const std::string& url, const std::shared_ptr<IKxVDProtoBufData>& target)
    : KxMapResourceData(url), m_target(target) {}

void KxVectorProtoBufData::SetRequestResult(eKxMapRequestResult result) {
  if (m_target) {
    if (result == eKxMapRequestResult_Complete) {
      auto tile = std::make_shared<com::koramex::proto::map::VectorMapTile>();
      KxParseDownload(*tile, GetResource(), GetResourceName(), s_topic);
      // Handed over before the result, so the target has been given the tile when it learns of the
      // completion.
      m_target->SetVectorData(tile);
    }
    m_target->SetRequestResult(result);
  }
  KxMapResourceData::SetRequestResult(result);
}
