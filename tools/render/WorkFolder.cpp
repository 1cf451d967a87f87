/*
 * Makes a new temporary folder, links the fonts into it and points the data cache at its cache/
 * subfolder; the first step that fails leaves its reason in m_error and skips the rest.
 */
#include "render/WorkFolder.h"

#include <stdlib.h>

#include <filesystem>

#include "foundation/SimpleFileSystem.h"
#include "support/FontFolder.h"

namespace Kx {
namespace Tools {

WorkFolder::WorkFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmara-render-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    m_error = "no temporary folder";
    return;
  }
  // Set before the steps that can still fail, so the destructor also removes a half-made folder;
  // after a failed mkdtemp it stays empty and nothing is deleted.
  m_path = pattern;
  if (!MakeFontFolder(m_path, &m_error)) return;
  const std::string cache = m_path + "/cache";
  if (Foundation::SimpleFileSystem::MakeDirectory(cache) != 0) {
    m_error = "cannot make " + cache;
    return;
  }
  // The path counts from its first use on, for the whole process.
  Foundation::SimpleFileSystem::SetDataCachePath(cache);
}

WorkFolder::~WorkFolder() {
  if (!m_path.empty()) Foundation::SimpleFileSystem::DeleteDirectory(m_path);
}

const WorkFolder& WorkFolder::Instance() {
  static const WorkFolder folder;
  return folder;
}

}  // namespace Tools
}  // namespace Kx
