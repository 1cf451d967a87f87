#include "GenericProxy/KxVectorProtoBufData.h"

#include "GenericProxy/IKxVDProtoBufData.h"
#include "proto/KxProtoParse.h"
#include "foundation/Log.h"
#include "map.vector.pb.h"
#include "url/MaskUrl.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("vector");

KxVectorProtoBufData::KxVectorProtoBufData(const std::string& url, const std::shared_ptr<IKxVDProtoBufData>& target)
    : KxMapResourceData(url), m_target(target) {}

void KxVectorProtoBufData::SetRequestResult(eKxMapRequestResult result) {
  if (m_target) {
    if (result == eKxMapRequestResult_Complete) {
      const KxMapResource resource = GetResource();
      auto tile = std::make_shared<com::koramex::proto::map::VectorMapTile>();
      const size_t size = resource.data ? resource.length : 0;
      const auto parsed = com::koramex::proto::KxProtoParse(*tile, resource.data.get(), size);
      // What parsed is used all the same; the line says why a tile looks thin.
      if (parsed != com::koramex::proto::KxProtoParse_Ok) {
        KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
            << "tile did not parse whole (" << size << " bytes): " << Kx::Url::MaskUrl(GetResourceName());
      }
      m_target->SetVectorData(tile);
    }
    m_target->SetRequestResult(result);
  }
  KxMapResourceData::SetRequestResult(result);
}
