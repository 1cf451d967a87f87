#include "foundation/DataPaths.h"

#include <algorithm>

namespace Kx {
namespace Foundation {
namespace SimpleFileSystem {

namespace {

// Written by the host's setters at start-up, read once by the first query.
// These and the frozen copies are never destroyed: worker threads ask for
// the paths up to the process's end.
std::string& DataCachePath() {
  static std::string* const path = new std::string;
  return *path;
}
std::string& DataStoragePath() {
  static std::string* const path = new std::string;
  return *path;
}

std::string WithSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

void SetDataCachePath(const std::string& path) { DataCachePath() = path + "/"; }

void SetDataStoragePath(const std::string& path) { DataStoragePath() = path + "/"; }

std::string GetDataCachePath() {
  static const std::string* const s_frozen = new std::string(DataCachePath());
  return *s_frozen;
}

std::string GetDataStoragePath() {
  static const std::string* const s_frozen = new std::string(DataStoragePath());
  return *s_frozen;
}

std::string GetResourcePath() { return GetDataStoragePath(); }

std::string GetResourceFileName(const std::string& name) {
  return ConcatenatePath(GetResourcePath(), name);
}

std::string GetResourceFileName(const std::string& name, const std::string& folder) {
  return ConcatenatePath(ConcatenatePath(GetResourcePath(), folder), name);
}

std::string ConcatenatePath(const std::string& a, const std::string& b) {
  std::string joined = WithSlashes(a);
  if (joined.empty() || joined.back() != '/') joined += '/';
  const std::string tail = WithSlashes(b);
  const std::string::size_type start = tail.find_first_not_of('/');
  if (start != std::string::npos) joined.append(tail, start, std::string::npos);
  return joined;
}

}  // namespace SimpleFileSystem
}  // namespace Foundation
}  // namespace Kx
