#pragma once
// Writes one generated file, making the folders on the way.
#include <filesystem>
#include <fstream>
#include <string>

namespace Kx {
namespace Tools {

inline bool WriteTownFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  return bool(out);
}

}  // namespace Tools
}  // namespace Kx
