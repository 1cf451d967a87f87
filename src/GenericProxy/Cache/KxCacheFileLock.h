#pragma once
// A lock on the small file beside a cache file (its path with "-lock"),
// which orders, across processes and across connections of one process,
// opening the cache file against setting a damaged one aside: a connection
// opens the file, its log and its shared memory under the shared lock, and
// a damaged file is removed only under the exclusive lock, after checking
// that the path still names it. Once open, a connection holds the files it
// opened whatever happens to the path, so the lock is not kept beyond that.
//
// The lock file stays (empty) beside the cache: removing it would let two
// processes lock two different files.
#include <string>

class KxCacheFileLock {
 public:
  enum class Mode { Shared, Exclusive };

  // Waits up to `timeoutMs` for the lock. Where the folder cannot hold the
  // lock file or its file system has no locks, there is nothing to order
  // against and the lock counts as held.
  KxCacheFileLock(const std::string& cachePath, Mode mode, int timeoutMs);
  ~KxCacheFileLock();
  KxCacheFileLock(const KxCacheFileLock&) = delete;
  KxCacheFileLock& operator=(const KxCacheFileLock&) = delete;

  // False when another holder kept it throughout the wait.
  bool Held() const { return m_held; }

 private:
  int m_fd = -1;
  bool m_held = false;
};
