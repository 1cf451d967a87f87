/*
 * Walks one directory's entries: ReadNext moves the stream on and GetCurrentName names the entry
 * it stopped at.
 */
#include "foundation/DirectoryStd.h"

#include <cstring>

namespace Kx {
namespace Foundation {

DirectoryStd::DirectoryStd(const std::string& path) : m_dir(::opendir(path.c_str())) {}

DirectoryStd::~DirectoryStd() {
  if (m_dir != nullptr) ::closedir(m_dir);
}

bool DirectoryStd::ReadNext() {
  if (m_dir == nullptr) return false;
  m_entry = ::readdir(m_dir);
  if (m_entry == nullptr) return false;
  // The directory itself and its parent are skipped, so callers see real entries only.
  if (std::strcmp(m_entry->d_name, ".") == 0 || std::strcmp(m_entry->d_name, "..") == 0) {
    return ReadNext();
  }
  return true;
}

std::string DirectoryStd::GetCurrentName() {
  // Empty before the first ReadNext and after the last.
  if (m_dir == nullptr || m_entry == nullptr) return std::string();
  return m_entry->d_name;
}

}  // namespace Foundation
}  // namespace Kx
