/*
 * Parses a downloaded body into the caller's protobuf message; only a malformed body makes it
 * return false.
 */
#include "GenericProxy/KxParseDownload.h"

#include "RenderEngine/Proxy/KxMapResource.h"
#include "foundation/Log.h"
#include "proto/KxProtoParse.h"
#include "url/MaskUrl.h"

bool KxParseDownload(google::protobuf::MessageLite& message, const KxMapResource& resource, const std::string& name,
                     const Kx::Foundation::Topic& topic) {
  // Without data the size is 0 whatever length says, so a null pointer is never paired with a
  // positive size.
  const size_t size = resource.data ? resource.length : 0;
  const auto parsed = com::koramex::proto::KxProtoParse(message, resource.data.get(), size);
  if (parsed == com::koramex::proto::KxProtoParse_Malformed) {
    KX_LOG(topic, Kx::Foundation::LogLevel_Warning)
        << "not a tile (" << size << " bytes), failed: " << Kx::Url::MaskUrl(name);
    return false;
  }
  // A missing required field is only logged: the caller still gets true.
  if (parsed != com::koramex::proto::KxProtoParse_Ok) {
    KX_LOG(topic, Kx::Foundation::LogLevel_Warning)
        << "tile lacks a required field (" << size << " bytes): " << Kx::Url::MaskUrl(name);
  }
  return true;
}
