#pragma once
// A small disk for SQLite: a file system that wraps the default one and, as
// a full disk does, fails with SQLITE_FULL every write that would take the
// files it holds beyond a byte quota. It is SQLite's default while it lives,
// so every connection opened meanwhile (the cache's included) writes to it.
// A file counts from its first open until it is removed and no connection
// holds it any more, as on a real disk. The shared memory beside a log is
// mapped, not written, and does not count. Room a file reserves ahead of
// its writes (a size hint) counts as written. One process: a forked child
// keeps a copy of its own.
#include <sqlite3.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Kx {
namespace Test {

class QuotaVfs {
 public:
  explicit QuotaVfs(int64_t quotaBytes);
  // Every connection opened through it must have closed.
  ~QuotaVfs();
  QuotaVfs(const QuotaVfs&) = delete;
  QuotaVfs& operator=(const QuotaVfs&) = delete;

  // What other files of the disk take: its free room shrinks by as much.
  void SetOtherBytes(int64_t bytes);
  // What the files it holds take, other bytes not included.
  int64_t FileBytes();
  // How many writes and reservations it refused for lack of room.
  int64_t Refusals();
  // How many times a file was synced to the disk (its directory with it).
  int64_t Syncs() const;

 private:
  struct File;
  struct Entry {
    std::string path;
    int64_t size = 0;
    int handles = 0;
  };
  using Id = std::pair<dev_t, ino_t>;

  static QuotaVfs& Of(sqlite3_vfs* vfs) { return *static_cast<QuotaVfs*>(vfs->pAppData); }
  static sqlite3_vfs* Real(sqlite3_vfs* vfs) { return Of(vfs).m_real; }
  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
  static int Close(sqlite3_file* file);
  static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
  static int Truncate(sqlite3_file* file, sqlite3_int64 size);
  static int FileControl(sqlite3_file* file, int op, void* argument);

  // Called with the mutex held.
  int64_t UsedLocked();

  sqlite3_vfs* m_real;
  sqlite3_vfs m_vfs{};
  sqlite3_io_methods m_methods{};
  std::mutex m_mutex;
  int64_t m_quota;
  int64_t m_other = 0;
  int64_t m_refusals = 0;
  std::atomic<int64_t> m_syncs{0};
  std::map<Id, Entry> m_files;
};

}  // namespace Test
}  // namespace Kx
