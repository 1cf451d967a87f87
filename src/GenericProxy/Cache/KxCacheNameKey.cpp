#include "GenericProxy/Cache/KxCacheNameKey.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "GenericProxy/Cache/KxCacheFileLock.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCache");

namespace {

// What the key file holds: its bytes when it has the right length, the
// length it has, and which file it is.
struct Found {
  std::optional<std::string> key;
  // -1 when there is no file.
  int64_t length = -1;
  struct stat identity {};
};

Found Read(const std::string& path) {
  Found found;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return found;
  std::string bytes(KxCacheNameKey::kBytes + 1, '\0');
  size_t read = 0;
  while (read < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + read, bytes.size() - read);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    read += static_cast<size_t>(n);
  }
  // The identity of the file read, not of what the path names a moment
  // later.
  if (fstat(fd, &found.identity) == 0) found.length = static_cast<int64_t>(found.identity.st_size);
  ::close(fd);
  bytes.resize(read);
  if (bytes.size() == KxCacheNameKey::kBytes && found.length == static_cast<int64_t>(KxCacheNameKey::kBytes)) {
    found.key = std::move(bytes);
  }
  return found;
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

// The folder's entry of a file renamed into it reaches the disk.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// Writes a new key in place of what `path` holds, under the lock: whole
// and synced beside it (mkstemp makes it the user's alone), then renamed in
// and its folder synced, so that a power cut leaves the old file or the new
// key, never an empty one. Whether it landed; why not in `fault`.
bool MakeKey(const std::string& folder, const std::string& path, std::string* fault) {
  std::string key(KxCacheNameKey::kBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
    *fault = "no random bytes for it";
    return false;
  }
  std::string made = path + ".XXXXXX";
  const int fd = mkstemp(made.data());
  if (fd < 0) {
    *fault = std::string("cannot be made: ") + std::strerror(errno);
    return false;
  }
  const bool whole = WriteAll(fd, key) && fsync(fd) == 0;
  if (close(fd) != 0 || !whole) {
    *fault = "cannot be written";
    unlink(made.c_str());
    return false;
  }
  if (rename(made.c_str(), path.c_str()) != 0) {
    *fault = std::string("cannot be put in place: ") + std::strerror(errno);
    unlink(made.c_str());
    return false;
  }
  if (!SyncFolder(folder)) {
    *fault = std::string("cannot be synced: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::optional<KxCacheNameKey> KxCacheNameKey::Of(const std::string& folder, std::string* fault) {
  const std::string path = folder + "/" + kFileName;
  // A key of the right length is never replaced: read without the lock.
  Found found = Read(path);
  if (!found.key) {
    const KxCacheFileLock lock(path, KxCacheFileLock::Mode::Exclusive, kLockWaitMs);
    if (!lock.Held()) {
      *fault = "is being made by another process";
      return std::nullopt;
    }
    // Another process may have made it while this one waited.
    found = Read(path);
    if (!found.key) {
      if (!MakeKey(folder, path, fault)) return std::nullopt;
      if (found.length >= 0) {
        KX_LOG(s_topic, Kx::Foundation::LogLevel_Warning)
            << path << ": not a key (" << found.length
            << " bytes): replaced by a new one; entries named with the old one are not found again";
      }
      found = Read(path);
    }
  }
  if (!found.key) {
    *fault = "cannot be read back";
    return std::nullopt;
  }
  return KxCacheNameKey(path, std::move(*found.key), found.identity.st_dev, found.identity.st_ino);
}

bool KxCacheNameKey::StillTheFolders() const {
  struct stat now {};
  return stat(m_path.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode;
}
