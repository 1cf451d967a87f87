/*
 * Delivers a configuration file's text to the views and the bound configuration, and checks
 * resource names given by the host. On Complete the received bytes are copied once, handed to the
 * views, merged, and the base class is then told the final result. The name checks are static and
 * use none of the request's state.
 */
#include "RenderEngine/Proxy/KxMapConfigData.h"

#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_configDataTopic("KxMapConfigData");

KxMapConfigData::KxMapConfigData(const std::string& name) : KxMapResourceData(name) {}

KxMapConfigData::KxMapConfigData(const char* name) : KxMapResourceData(name) {}

KxMapConfigData::KxMapConfigData(const std::string& name, const std::shared_ptr<KxMapConf>& configuration)
    : KxMapResourceData(name), m_configuration(configuration) {}

KxMapConfigData::KxMapConfigData(const char* name, const std::shared_ptr<KxMapConf>& configuration)
    : KxMapResourceData(name), m_configuration(configuration) {}

void KxMapConfigData::AddCanvas(const std::shared_ptr<KxMapCanvas>& canvas) { m_canvases.push_back(canvas); }

void KxMapConfigData::SetRequestResult(eKxMapRequestResult result) {
  if (result == eKxMapRequestResult_Complete) {
    const KxMapResource resource = GetResource();
    auto bytes = std::make_shared<std::vector<char>>();
    // A completed request without data gives an empty buffer, which still goes to the views and
    // the merge.
    if (resource.data) {
      const char* begin = reinterpret_cast<const char*>(resource.data.get());
      bytes->assign(begin, begin + resource.length);
    }
    // The views share one buffer and get it before the merge, so they receive the text even when
    // the configuration then refuses it.
    for (const auto& canvas : m_canvases) {
      canvas->Reconfigure(bytes);
    }
    if (m_configuration) {
      m_merged = m_configuration->ExtendFromJSON(*bytes, GetResourceName());
      // The base class sees the changed result, so a refused merge counts as a failed request
      // although the bytes arrived.
      if (!m_merged) result = eKxMapRequestResult_Fail;
    }
  }
  KxMapResourceData::SetRequestResult(result);
}

namespace {

bool HasParentComponent(const std::string& path) {
  size_t start = 0;
  // Splits at either slash and compares whole components: "a/../b" gives "a", ".." and so true,
  // while "a..b" is one component and passes. After a trailing slash start equals the size, which
  // compare still accepts; one further it would throw.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool KxMapConfigData::IsSafeResourceName(const std::string& resourceName, const char* kind) {
  const char* reason = nullptr;
  if (resourceName.find('\0') != std::string::npos) {
    reason = "it holds a NUL";
  } else if (resourceName.find("://") != std::string::npos) {
    reason = "it names a URL";
  } else if (HasParentComponent(resourceName)) {
    reason = "it leaves the resource directory";
  }
  if (!reason) return true;
  // Whatever the reason, the name may be a URL with a password or a key,
  // and may hold control characters: it is shown masked, on one line.
  KX_LOG(s_configDataTopic, LogLevel_Warning) << "KxMapConfigData: refused " << kind << " \""
                                              << Kx::Url::MaskUrl(resourceName) << "\": " << reason;
  return false;
}

std::string KxMapConfigData::ResourceNameFor(const std::string& hostName) {
  // The prefix is added before the check, so "../x" is tested as "config/../x" and gives an empty
  // string, while "sub/a.json" gives "config/sub/a.json".
  std::string name = "config/" + hostName;
  return IsSafeResourceName(name) ? name : std::string();
}
