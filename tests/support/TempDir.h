#pragma once
#include <string>

namespace Kx {
namespace Test {

// A fresh directory under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  // Writes `content` to the file at `relative` below the directory, making
  // the folders on the way; returns the file's full path.
  std::string WriteFile(const std::string& relative, const std::string& content) const;

 private:
  std::string m_path;
};

}  // namespace Test
}  // namespace Kx
