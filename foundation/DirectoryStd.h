#pragma once
#include <dirent.h>

#include <string>

#include "foundation/SimpleFileSystem.h"

namespace Kx {
namespace Foundation {

// Directory reader over the platform's directory stream. A directory that
// cannot be opened reads as empty. Belongs to one thread.
class DirectoryStd : public SimpleFileSystem::Directory {
 public:
  explicit DirectoryStd(const std::string& path);
  ~DirectoryStd() override;
  DirectoryStd(const DirectoryStd&) = delete;
  DirectoryStd& operator=(const DirectoryStd&) = delete;

  bool ReadNext() override;
  std::string GetCurrentName() override;

 private:
  DIR* m_dir = nullptr;
  dirent* m_entry = nullptr;
};

}  // namespace Foundation
}  // namespace Kx
