#pragma once
// One download cache file: an SQLite table of named byte blobs with their
// times, use count, CRC-32 and size, kept within a byte and an entry
// capacity. The file, its table and columns are an external interface.
// Times are seconds since 1970 from the foundation's clock, read and written
// as 64-bit values; an expiry of 2147483647 means "never expires".
//
// Every operation takes the cache's mutex and runs as one unit on the
// cache's connection: a write is kept whole or not at all, and no lock or
// transaction outlives the call, so other connections to the file (another
// object, another process) work alongside. The file is journalled, so a
// process killed at any instant leaves it whole; one that SQLite finds
// damaged all the same is set aside and the cache starts empty. Use Shared()
// to get the one object of a file in the process.
//
// The byte and entry capacities hold for what this object can see: its own
// writes since it last counted the table. Rows that other connections add
// meanwhile are counted when it next counts (after it opens, after a failed
// operation, Remove or Clear, after it evicts a row someone else removed
// first), so with several writers the file can hold up to about their
// number times each capacity.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "GenericProxy/sql.h"
#include "GenericProxy/sqlite.h"
#include "RenderEngine/Proxy/KxMapResource.h"

enum eKxCacheDataStatus {
  eKxCacheDataStatus_NotInStore = 0,
  eKxCacheDataStatus_Expired = 1,
  eKxCacheDataStatus_InStore = 2,
  eKxCacheDataStatus_Corrupt = 3,
  eKxCacheDataStatus_MissingFromStore = 4,
};

// "not in store", "is expired", "is in store", "corrupt", "missing from
// store", or "invalid status" for any other value.
std::ostream& operator<<(std::ostream& out, eKxCacheDataStatus status);

class KxCache {
 public:
  // The expiry of an entry stored without one.
  static constexpr int64_t kNoExpiry = 2147483647;
  static constexpr uint64_t kDefaultCapacityBytes = 67108864;
  static constexpr uint32_t kDefaultCapacityObjects = 65536;

  // The folder of the cache files: the host's data cache path when it set
  // one, else "/sdcard/vardelmo/".
  static std::string DefaultFolder();
  // The one cache object of that file in the process while anyone holds it;
  // made (and opened) when there is none. Every spelling of the folder
  // ("dir", "dir/", "dir//", "dir/.") names the same file.
  static std::shared_ptr<KxCache> Shared(const std::string& baseName, const std::string& folder = DefaultFolder());

  // How long a statement waits for another connection's lock to pass: well
  // beyond what a store with its evictions or a checkpoint holds it for (a
  // few milliseconds), while a lock held for longer fails the call within
  // a second rather than holding up its thread.
  static constexpr int kBusyTimeoutMs = 1000;

  // Opens the file `baseName` in `folder`, which must exist; check IsOpen().
  explicit KxCache(const std::string& baseName, const std::string& folder = DefaultFolder());
  // Deletes the rows not marked persistent.
  ~KxCache();
  KxCache(const KxCache&) = delete;
  KxCache& operator=(const KxCache&) = delete;

  // Whether the cache works. An open that failed only because another
  // connection held a lock throughout is tried again here and by every
  // operation.
  bool IsOpen();
  const std::string& GetBaseName() const { return m_baseName; }
  const std::string& GetFullPath() const { return m_fullPath; }

  // Freshness without reading the data: NotInStore, Expired or InStore.
  eKxCacheDataStatus GetStatus(const std::string& name);
  // The entry's bytes with its status. Expired and InStore count as a use
  // (access time and use count); Corrupt (size or CRC mismatch) and
  // MissingFromStore (no bytes) leave the row as it is.
  std::pair<eKxCacheDataStatus, KxMapResource> Find(const std::string& name);
  // Writes a new or expired entry (a fresh one is kept as it is), then
  // evicts down to the capacities. False when the write failed: that is
  // logged, and the cache is as it was.
  bool Store(const std::string& name, const KxMapResource& resource, int64_t expireTime);
  bool Store(const std::string& name, const KxMapResource& resource);
  // Deletes the entry of `name`, if any: a damaged one would otherwise stay.
  void Remove(const std::string& name);
  void Clear();
  // Each sets one limit and evicts down to both.
  void SetCapacityBytes(uint64_t bytes);
  void SetCapacityObjects(uint32_t count);
  uint64_t GetCapacityBytes();
  uint32_t GetCapacityObjects();

  // zlib's CRC-32 of the bytes.
  static uint32_t Crc(const unsigned char* data, size_t length);
  // The local time of `time` as asctime writes it, line end included.
  static std::string formatExpiration(int64_t time);

 private:
  struct Totals {
    int64_t count = 0;
    int64_t bytes = 0;
  };
  struct Row {
    eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
    int64_t size = 0;
  };

  // Prepares the connection, setting a damaged file aside.
  bool Open();
  // Logs the outcome `ok` of an open and notes whether it met a lock.
  bool Opened(bool ok);
  // Applies the settings and prepares every statement.
  bool Prepare();
  // Closes the connection, removes the damaged file with its journals, and
  // prepares an empty one in its place.
  bool StartAfresh();
  // Each statement of the cache and its text: all are prepared by Prepare
  // and finalised before the connection closes.
  struct Statement {
    sql KxCache::*member;
    const char* text;
  };
  static const Statement kStatements[];
  // The following run under the cache mutex.
  // Whether the cache works, trying again an open that met a lock.
  bool Ready();
  // Runs `work` as one write transaction: kept whole when every statement
  // and the commit succeeded, else rolled back whole.
  template <typename Work>
  bool Write(Work work);
  // Ends an operation: whether it met no failure. After a failure nothing is
  // left in a transaction, and a file found damaged is set aside.
  bool Finish();
  Row GetStatusInternal(const std::string& name, int64_t now);
  // Each: whether it wrote the row.
  bool Insert(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now);
  bool Update(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now,
              int64_t oldSize);
  void Evict(int64_t now);
  // Logs the new limit and evicts down to both limits.
  void EvictToCapacity(const char* setting, uint64_t value);
  bool OverCapacity(const Totals& totals) const;
  // Collects eviction candidates from `statement` until `projected` fits.
  void Collect(sql& statement, int64_t now, Totals& projected,
               std::deque<std::pair<std::string, int64_t>>& candidates);
  // Runs a write to completion: whether it wrote exactly one row.
  bool WroteOneRow(sql& statement);
  void LogWrite(const char* verb, const std::string& name, uint32_t length, int64_t expireTime) const;

  const std::string m_baseName;
  const std::string m_fullPath;
  uint64_t m_capacityBytes = kDefaultCapacityBytes;
  uint32_t m_capacityObjects = kDefaultCapacityObjects;
  std::mutex m_mutex;
  sqlite m_db;
  bool m_open = false;
  // The open met another connection's lock: try it again.
  bool m_openMetLock = false;
  // The device and inode of the file the connection opened: a damaged file
  // is removed only while the path still names it, not a fresh file another
  // process has put in its place.
  std::pair<uint64_t, uint64_t> m_fileId{0, 0};
  sql m_totals;
  sql m_status;
  sql m_find;
  sql m_expired;
  sql m_live;
  sql m_insert;
  sql m_update;
  sql m_touch;
  sql m_clear;
  sql m_deleteOne;
  sql m_deleteTransient;
  // The table's entry count and byte total, kept up to date by this object's
  // own writes so that eviction does not read the whole table per store;
  // read again after anything it cannot account for.
  Totals m_knownTotals;
  bool m_totalsKnown = false;
};
