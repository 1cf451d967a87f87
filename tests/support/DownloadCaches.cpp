/*
 * Clears the contents of the download cache folder but keeps the folder itself.
 */
#include "support/DownloadCaches.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/DataPaths.h"

namespace Kx {
namespace Test {

void EmptyDownloadCaches() {
  const std::string folder = Kx::Foundation::SimpleFileSystem::GetDataCachePath();
  // With an error code these calls report a failure instead of throwing; clearing is best effort.
  std::error_code ignored;
  if (folder.empty() || !std::filesystem::is_directory(folder, ignored)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace Test
}  // namespace Kx
