#pragma once
// The folder a scene works in, one for the process and removed at its end:
// fonts/ links the fonts the glyph source looks for from the working
// directory, cache/ is the data cache path, where the download caches live.
#include <string>

namespace Kx {
namespace Tools {

class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // The process's folder, made on first use.
  static const WorkFolder& Instance();

  const std::string& Path() const { return m_path; }
  // Empty when the folder is ready.
  const std::string& Error() const { return m_error; }

 private:
  std::string m_path;
  std::string m_error;
};

}  // namespace Tools
}  // namespace Kx
