#include "support/FileResourceProxy.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "RenderEngine/Proxy/IKxMapResourceData.h"

namespace Kx {
namespace Tools {

bool FileResourceProxy::RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& request) {
  const std::string& name = request->GetResourceName();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requested.push_back(name);
  }
  if (IsURL(name)) {
    return false;
  }
  const std::filesystem::path file = std::filesystem::path(m_root) / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    request->SetRequestResult(eKxMapRequestResult_NotFound);
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    request->SetRequestResult(eKxMapRequestResult_Fail);
    return false;
  }
  KxMapResource resource;
  resource.data = std::shared_ptr<unsigned char[]>(new unsigned char[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), resource.data.get());
  resource.size = resource.length = static_cast<uint32_t>(bytes.size());
  request->SetResource(resource);
  request->SetRequestResult(eKxMapRequestResult_Complete);
  return true;
}

void FileResourceProxy::RequestResource(const std::shared_ptr<IKxMapResourceData>& request, unsigned int) {
  RequestResourceSynchronously(request);
}

std::vector<std::string> FileResourceProxy::RequestedNames() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requested;
}

}  // namespace Tools
}  // namespace Kx
