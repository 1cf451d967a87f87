// A host's binary parameter blob, as SetBinary takes it: the header check,
// then the breadcrumb payload read into a trail and written back out.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "foundation/Topic.h"

namespace {

using Blob = std::vector<unsigned char>;

// A view's trail without a device: nothing of it is drawn here.
KxMapBreadcrumbTrail& Trail() {
  static const std::shared_ptr<KxMapBreadcrumbTrail> trail = [] {
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled);
    auto loader = std::make_shared<KxMapTextureLoader>(nullptr, std::make_shared<NullProxyFactory>(),
                                                       std::make_shared<KxMapConf>(configs_default_engine_json));
    return std::make_shared<KxMapBreadcrumbTrail>(nullptr, std::make_shared<KxMapConf>(configs_default_view_json),
                                                  loader, 0, 256, 1000);
  }();
  return *trail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Blob blob(data, data + size);
  // The header check of the breadcrumb type and of the type the blob names.
  for (int type : {0, size > 6 ? int(data[6]) : 1}) {
    const auto binaryType = static_cast<IKxMapEngine::eParameterBinary>(type);
    Blob header;
    KxMapEngine::PrepareBinaryHeader(binaryType, header);
    VELMARA_FUZZ_CHECK(header.size() == KxMapEngine::s_binaryHeaderSize);
    const bool valid = size >= header.size() && std::equal(header.begin(), header.end(), blob.begin());
    const Blob::const_iterator payload = KxMapEngine::VerifyBinaryHeader(binaryType, blob);
    VELMARA_FUZZ_CHECK(payload == (valid ? blob.begin() + header.size() : blob.end()));
  }

  const Blob::const_iterator payload =
      KxMapEngine::VerifyBinaryHeader(IKxMapEngine::eParameterBinary_BreadcrumbData, blob);
  KxMapBreadcrumbTrail& trail = Trail();
  trail.Clear();
  trail.SetData(payload, blob.end());
  Blob out;
  trail.GetData(out);
  // Whole records only, never more than were given, and what comes back is
  // the newest of them as they were given.
  const size_t records = static_cast<size_t>(blob.end() - payload) / KxMapBreadcrumbTrail::s_recordSize;
  VELMARA_FUZZ_CHECK(out.size() % KxMapBreadcrumbTrail::s_recordSize == 0);
  VELMARA_FUZZ_CHECK(out.size() <= records * KxMapBreadcrumbTrail::s_recordSize);
  const Blob::const_iterator wholeEnd = payload + records * KxMapBreadcrumbTrail::s_recordSize;
  VELMARA_FUZZ_CHECK(std::equal(out.begin(), out.end(), wholeEnd - out.size()));
  return 0;
}
