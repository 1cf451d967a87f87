/*
 * Puts a layer between SQLite and its default file system that forwards each operation and keeps
 * account of file sizes. Open ties a handle to an entry keyed by device and inode; Write, Truncate
 * and the size hint keep that entry's size current, and Close only gives up the handle. Before a
 * file grows, UsedLocked adds up the entries and drops those whose file is gone. The mutex guards
 * the entries and limits, while the sync counter is atomic. SQLite keeps pointers into the object,
 * so it must outlive its connections.
 */
#include "support/QuotaVfs.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace Kx {
namespace Test {

// The file as SQLite sees it, followed by the wrapped file of the default
// file system.
struct QuotaVfs::File {
  // Must stay the first member: SQLite only knows a sqlite3_file pointer, and Of casts that same
  // address back to File.
  sqlite3_file base;
  QuotaVfs* vfs;
  // Whether this handle has an entry in the account; id means something only while this is true.
  bool counted;
  Id id;
  // SQLite allocates szOsFile bytes per file, which the constructor sets to this struct plus the
  // wrapped file, so the wrapped file starts right behind this one.
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  static File& Of(sqlite3_file* file) { return *reinterpret_cast<File*>(file); }
  static sqlite3_file* RealOf(sqlite3_file* file) { return Of(file).Real(); }
};

QuotaVfs::QuotaVfs(int64_t quotaBytes) : m_real(sqlite3_vfs_find(nullptr)), m_quota(quotaBytes) {
  if (!m_real) throw std::runtime_error("no default SQLite file system");
  // Starting from a copy keeps the default's version and path limit; the fields that must differ
  // are overwritten below.
  m_vfs = *m_real;
  m_vfs.szOsFile = static_cast<int>(sizeof(File)) + m_real->szOsFile;
  m_vfs.zName = "velmara-quota";
  m_vfs.pNext = nullptr;
  // The callbacks are plain functions without an object, and this pointer is how Of finds its way
  // back to it.
  m_vfs.pAppData = this;
  m_vfs.xOpen = &QuotaVfs::Open;
  // Deleting does not touch the account. UsedLocked notices the missing path the next time it adds
  // up the files, once no handle is open.
  m_vfs.xDelete = [](sqlite3_vfs* vfs, const char* name, int syncDir) {
    return Real(vfs)->xDelete(Real(vfs), name, syncDir);
  };
  m_vfs.xAccess = [](sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return Real(vfs)->xAccess(Real(vfs), name, flags, out);
  };
  m_vfs.xFullPathname = [](sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return Real(vfs)->xFullPathname(Real(vfs), name, size, out);
  };
  m_vfs.xDlOpen = [](sqlite3_vfs* vfs, const char* name) { return Real(vfs)->xDlOpen(Real(vfs), name); };
  m_vfs.xDlError = [](sqlite3_vfs* vfs, int size, char* out) { Real(vfs)->xDlError(Real(vfs), size, out); };
  m_vfs.xDlSym = [](sqlite3_vfs* vfs, void* handle, const char* symbol) {
    return Real(vfs)->xDlSym(Real(vfs), handle, symbol);
  };
  m_vfs.xDlClose = [](sqlite3_vfs* vfs, void* handle) { Real(vfs)->xDlClose(Real(vfs), handle); };
  m_vfs.xRandomness = [](sqlite3_vfs* vfs, int size, char* out) {
    return Real(vfs)->xRandomness(Real(vfs), size, out);
  };
  m_vfs.xSleep = [](sqlite3_vfs* vfs, int micros) { return Real(vfs)->xSleep(Real(vfs), micros); };
  m_vfs.xCurrentTime = [](sqlite3_vfs* vfs, double* out) { return Real(vfs)->xCurrentTime(Real(vfs), out); };
  m_vfs.xGetLastError = [](sqlite3_vfs* vfs, int size, char* out) {
    return Real(vfs)->xGetLastError(Real(vfs), size, out);
  };
  m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* out) {
    return Real(vfs)->xCurrentTimeInt64(Real(vfs), out);
  };
  m_vfs.xSetSystemCall = [](sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return Real(vfs)->xSetSystemCall(Real(vfs), name, call);
  };
  m_vfs.xGetSystemCall = [](sqlite3_vfs* vfs, const char* name) {
    return Real(vfs)->xGetSystemCall(Real(vfs), name);
  };
  m_vfs.xNextSystemCall = [](sqlite3_vfs* vfs, const char* name) {
    return Real(vfs)->xNextSystemCall(Real(vfs), name);
  };

  // Version 3 tells SQLite that the shared-memory and mapping methods exist. They forward without
  // a check, so the wrapped file's method table must have them too.
  m_methods.iVersion = 3;
  m_methods.xClose = &QuotaVfs::Close;
  m_methods.xRead = [](sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xRead(real, out, amount, offset);
  };
  m_methods.xWrite = &QuotaVfs::Write;
  m_methods.xTruncate = &QuotaVfs::Truncate;
  m_methods.xSync = [](sqlite3_file* file, int flags) {
    // Counted before forwarding, so a sync that fails is included.
    ++File::Of(file).vfs->m_syncs;
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xSync(real, flags);
  };
  m_methods.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xFileSize(real, size);
  };
  m_methods.xLock = [](sqlite3_file* file, int level) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xLock(real, level);
  };
  m_methods.xUnlock = [](sqlite3_file* file, int level) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xUnlock(real, level);
  };
  m_methods.xCheckReservedLock = [](sqlite3_file* file, int* out) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xCheckReservedLock(real, out);
  };
  m_methods.xFileControl = &QuotaVfs::FileControl;
  m_methods.xSectorSize = [](sqlite3_file* file) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xSectorSize(real);
  };
  m_methods.xDeviceCharacteristics = [](sqlite3_file* file) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
  };
  m_methods.xShmMap = [](sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xShmMap(real, region, size, extend, out);
  };
  m_methods.xShmLock = [](sqlite3_file* file, int offset, int n, int flags) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xShmLock(real, offset, n, flags);
  };
  m_methods.xShmBarrier = [](sqlite3_file* file) {
    sqlite3_file* real = File::RealOf(file);
    real->pMethods->xShmBarrier(real);
  };
  m_methods.xShmUnmap = [](sqlite3_file* file, int deleteFlag) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xShmUnmap(real, deleteFlag);
  };
  m_methods.xFetch = [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xFetch(real, offset, amount, out);
  };
  m_methods.xUnfetch = [](sqlite3_file* file, sqlite3_int64 offset, void* page) {
    sqlite3_file* real = File::RealOf(file);
    return real->pMethods->xUnfetch(real, offset, page);
  };
  // The 1 makes this the default, so connections opened without naming a file system come through
  // here.
  if (sqlite3_vfs_register(&m_vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the quota");
}

QuotaVfs::~QuotaVfs() {
  sqlite3_vfs_unregister(&m_vfs);
  // Registering the earlier file system again with 1 makes it the default once more, whatever
  // SQLite chose after the removal.
  sqlite3_vfs_register(m_real, 1);
}

void QuotaVfs::SetOtherBytes(int64_t bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Takes effect at the next growth. If the files already exceed what is left, they stay as they
  // are and only further growth is refused.
  m_other = bytes;
}

int64_t QuotaVfs::FileBytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return UsedLocked();
}

int64_t QuotaVfs::Refusals() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_refusals;
}

int64_t QuotaVfs::Syncs() const { return m_syncs.load(); }

int64_t QuotaVfs::UsedLocked() {
  int64_t used = 0;
  for (auto it = m_files.begin(); it != m_files.end();) {
    Entry& entry = it->second;
    // Only entries without handles can be erased, so the Entry references that Write and
    // FileControl hold across this call stay valid: their own file is open.
    if (entry.handles == 0) {
      // Nobody holds it: it takes room while the path still names it.
      struct stat status {};
      // The inode is compared as well, because the path may by now name a new file, which would
      // have its own entry.
      if (stat(entry.path.c_str(), &status) != 0 || Id(status.st_dev, status.st_ino) != it->first) {
        it = m_files.erase(it);
        continue;
      }
      // Without a handle here, no tracked write keeps the size current, so it is read from the
      // disk again.
      entry.size = status.st_size;
    }
    used += entry.size;
    ++it;
  }
  return used;
}

int QuotaVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  QuotaVfs& self = Of(vfs);
  File& own = File::Of(file);
  own.vfs = &self;
  own.counted = false;
  const int result = self.m_real->xOpen(self.m_real, name, own.Real(), flags, outFlags);
  if (result != SQLITE_OK || !own.Real()->pMethods) {
    // Null methods tell SQLite that there is no open file, so it will not call Close on it.
    file->pMethods = nullptr;
    return result;
  }
  file->pMethods = &self.m_methods;
  struct stat status {};
  // Looked up after the open, when a newly created file has an inode. Files without a name,
  // SQLite's temporary ones, are not counted.
  if (name && stat(name, &status) == 0) {
    std::lock_guard<std::mutex> lock(self.m_mutex);
    own.counted = true;
    own.id = Id(status.st_dev, status.st_ino);
    // Two handles on one file share an entry even through different paths, so its bytes count
    // once; the latest path is the one kept.
    Entry& entry = self.m_files[own.id];
    entry.path = name;
    // Only the first handle takes the size from the disk. Later ones keep the size the writes have
    // tracked.
    if (entry.handles++ == 0) entry.size = status.st_size;
  }
  return SQLITE_OK;
}

int QuotaVfs::Close(sqlite3_file* file) {
  File& own = File::Of(file);
  const int result = own.Real()->pMethods->xClose(own.Real());
  if (own.counted) {
    std::lock_guard<std::mutex> lock(own.vfs->m_mutex);
    // The entry stays at zero handles, since a closed file still takes room on the disk.
    --own.vfs->m_files[own.id].handles;
    own.counted = false;
  }
  return result;
}

int QuotaVfs::Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  File& own = File::Of(file);
  if (own.counted) {
    QuotaVfs& self = *own.vfs;
    // Held through the real write, so two connections cannot both pass the check for the same free
    // room.
    std::lock_guard<std::mutex> lock(self.m_mutex);
    Entry& entry = self.m_files[own.id];
    // Only bytes past the current end count: for a file of 4096 bytes, 4096 bytes at offset 4096
    // grow it by 4096, while at offset 0 they grow it by 0 and pass even on a full disk.
    const int64_t growth = std::max<int64_t>(0, offset + amount - entry.size);
    // The used sum already includes this file's present size, so only the growth is added. With a
    // quota of 10000, 8192 used and 1000 other bytes, a growth of 4096 makes 13288 and is refused;
    // reaching the quota exactly is allowed.
    if (growth > 0 && self.UsedLocked() + self.m_other + growth > self.m_quota) {
      ++self.m_refusals;
      return SQLITE_FULL;
    }
    const int result = own.Real()->pMethods->xWrite(own.Real(), data, amount, offset);
    if (result == SQLITE_OK) entry.size = std::max<int64_t>(entry.size, offset + amount);
    return result;
  }
  return own.Real()->pMethods->xWrite(own.Real(), data, amount, offset);
}

int QuotaVfs::FileControl(sqlite3_file* file, int op, void* argument) {
  File& own = File::Of(file);
  sqlite3_file* real = own.Real();
  if (op != SQLITE_FCNTL_SIZE_HINT || !own.counted) return real->pMethods->xFileControl(real, op, argument);
  // A file made to take room ahead of its writes, as a full disk refuses it.
  QuotaVfs& self = *own.vfs;
  std::lock_guard<std::mutex> lock(self.m_mutex);
  Entry& entry = self.m_files[own.id];
  // For a size hint the argument points to the whole size the file is expected to reach, not to an
  // increment.
  const int64_t growth = *static_cast<sqlite3_int64*>(argument) - entry.size;
  if (growth > 0 && self.UsedLocked() + self.m_other + growth > self.m_quota) {
    ++self.m_refusals;
    return SQLITE_FULL;
  }
  const int result = real->pMethods->xFileControl(real, op, argument);
  // The wrapped file system may ignore the hint or round it up, so the size is taken from the
  // disk. The maximum keeps the tracked size from falling.
  struct stat status {};
  if (result == SQLITE_OK && stat(entry.path.c_str(), &status) == 0) {
    entry.size = std::max<int64_t>(entry.size, status.st_size);
  }
  return result;
}

int QuotaVfs::Truncate(sqlite3_file* file, sqlite3_int64 size) {
  File& own = File::Of(file);
  const int result = own.Real()->pMethods->xTruncate(own.Real(), size);
  if (own.counted && result == SQLITE_OK) {
    std::lock_guard<std::mutex> lock(own.vfs->m_mutex);
    Entry& entry = own.vfs->m_files[own.id];
    // The minimum means that a truncation can only lower the tracked size; a failed one leaves it
    // unchanged.
    entry.size = std::min<int64_t>(entry.size, size);
  }
  return result;
}

}  // namespace Test
}  // namespace Kx
