#pragma once
// The key of the hash that stands for secret values in the names of the
// entries of a folder's caches (Kx::Url::CacheName): random bytes in the
// file "cache-names.key" of the folder, beside the cache files and never in
// them, readable by the app's user alone.
//
// One key per folder, however many processes start at once: a key of the
// right length is never replaced, so it is read as it is; one that is
// missing or of another length (a power cut can leave a file linked in
// empty) is made, checked and replaced under the exclusive lock of the file
// beside it ("cache-names.key-lock"), written whole and synced with its
// folder before it counts, and read again under that lock: every process
// names entries with the key that landed. A key replaced costs the entries
// named with the old one, and says so in one line.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

class KxCacheNameKey {
 public:
  static constexpr const char* kFileName = "cache-names.key";
  static constexpr size_t kBytes = 32;
  // How long a process waits for another that is making the key.
  static constexpr int kLockWaitMs = 1000;

  // The key of `folder`, made when it has none; nothing, with why in
  // `fault`, when it can be neither read nor made.
  static std::optional<KxCacheNameKey> Of(const std::string& folder, std::string* fault);

  const std::string& Bytes() const { return m_bytes; }
  // Whether the folder's key file is still the one this key was read from:
  // once it was removed (the app's data cleared) or replaced, entries named
  // with this key would be found by no other process.
  bool StillTheFolders() const;

 private:
  KxCacheNameKey(std::string path, std::string bytes, dev_t device, ino_t inode)
      : m_path(std::move(path)), m_bytes(std::move(bytes)), m_device(device), m_inode(inode) {}

  std::string m_path;
  std::string m_bytes;
  dev_t m_device;
  ino_t m_inode;
};
