#pragma once
#include <string>
#include <vector>

namespace Kx {
namespace Test {

// A fresh folder under the system's temporary directory, removed with all
// its content when the object goes. Path() has no trailing slash.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  // Path() + "/" + relative.
  std::string operator/(const std::string& relative) const;

  // Writes `content` to the file at `relative`, making the folders on the
  // way; returns the file's full path. Throws when the file cannot be written.
  std::string WriteFile(const std::string& relative, const std::string& content) const;
  // The whole content of the file at `relative`, or "" when it cannot be read.
  std::string ReadFile(const std::string& relative) const;
  // The names of the files anywhere below whose bytes hold `text`, sorted.
  std::vector<std::string> FilesHolding(const std::string& text) const;

 private:
  std::string m_path;
};

}  // namespace Test
}  // namespace Kx
