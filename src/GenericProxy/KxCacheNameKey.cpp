#include "GenericProxy/KxCacheNameKey.h"

#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// The key in `path`; nothing when it has none of the right length.
std::optional<std::string> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string key(KxCacheNameKey::kBytes + 1, '\0');
  in.read(key.data(), static_cast<std::streamsize>(key.size()));
  key.resize(static_cast<size_t>(in.gcount()));
  if (key.size() != KxCacheNameKey::kBytes) return std::nullopt;
  return key;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> KxCacheNameKey::Of(const std::string& folder, std::string* fault) {
  const std::string path = folder + "/" + kFileName;
  if (std::optional<std::string> key = Read(path)) return key;
  std::string key(kBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(kBytes)) != 1) {
    *fault = "no random bytes for it";
    return std::nullopt;
  }
  // Written whole beside it (mkstemp makes it the user's alone), then put
  // in place: a reader finds all of it or nothing.
  std::string made = path + ".XXXXXX";
  const int fd = mkstemp(made.data());
  if (fd < 0) {
    *fault = std::string("cannot be made: ") + std::strerror(errno);
    return std::nullopt;
  }
  const bool whole = WriteAll(fd, key);
  if (close(fd) != 0 || !whole) {
    *fault = "cannot be written";
    unlink(made.c_str());
    return std::nullopt;
  }
  // The first of two processes to link theirs wins. Where the file system
  // has no links, and over a file of another length, it is renamed in.
  if (link(made.c_str(), path.c_str()) == 0 || (errno == EEXIST && Read(path))) {
    unlink(made.c_str());
  } else if (rename(made.c_str(), path.c_str()) != 0) {
    *fault = std::string("cannot be put in place: ") + std::strerror(errno);
    unlink(made.c_str());
    return std::nullopt;
  }
  // What landed, ours or another process's.
  if (std::optional<std::string> landed = Read(path)) return landed;
  *fault = "cannot be read back";
  return std::nullopt;
}
