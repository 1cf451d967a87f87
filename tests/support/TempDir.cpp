/*
 * Makes a uniquely named folder on construction and deletes the whole tree on destruction. The
 * methods between take paths relative to that folder, and FilesHolding reads each file through
 * ReadFile to search its bytes.
 */
#include "support/TempDir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Kx {
namespace Test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmara-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary directory");
  m_path = buffer.data();
}

TempDir::~TempDir() {
  // The overload with an error code reports a failed removal without throwing, as a destructor
  // must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::operator/(const std::string& relative) const { return m_path + "/" + relative; }

std::string TempDir::WriteFile(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = std::filesystem::path(m_path) / relative;
  // A folder that could not be made shows up below, when the file in it fails to open.
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + relative);
  return file.string();
}

std::string TempDir::ReadFile(const std::string& relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  // A stream that did not open yields no characters, hence "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TempDir::FilesHolding(const std::string& text) const {
  std::vector<std::string> holding;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, error)) {
    if (!entry.is_regular_file(error)) continue;
    // Made relative for ReadFile, which puts the folder in front again.
    const std::string relative = std::filesystem::relative(entry.path(), m_path, error).string();
    if (ReadFile(relative).find(text) != std::string::npos) holding.push_back(relative);
  }
  // Directory iteration has no specified order.
  std::sort(holding.begin(), holding.end());
  return holding;
}

}  // namespace Test
}  // namespace Kx
