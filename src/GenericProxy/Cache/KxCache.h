#pragma once
// One download cache file: an SQLite table of named byte blobs with their
// times, use count, CRC-32 and size, kept within a byte and an entry
// capacity, and beside it when each answer was asked for (KxCacheFile).
// The file, its table and columns are an external interface.
// Times are seconds since 1970 from the foundation's clock, read and written
// as 64-bit values; an expiry of 2147483647 means "never expires". Beside
// them the file holds when each entry was written and its answer asked for
// by the device clock, which no setting of the date moves: what is fresh and
// which answer is newer follow from it (KxCacheStamps), and where a process
// is not told the device's start, from the file's count of its writes.
// Eviction takes expired entries first, then the least recently used in the
// order the file's writes recorded the uses, which no setting of the date
// and no restart reverses (a file of an earlier format that cannot be
// given that order yet goes by the wall clock's access times, where one
// used "after now", by a clock since set back, ranks as just used):
// KxCacheEviction.
//
// A file that cannot be written (full storage, a folder or file the app
// may not write, shared memory SQLite cannot make) is read as it is, every
// entry served; stores are refused, said once in the line the file gives
// (KxCacheFile), and taken again once it can be written, without a restart.
//
// Reads and writes go on two connections to the file, each under a mutex of
// its own: a read (GetStatus, Find) never waits for a write, of this
// process or of another; the host's thread asks statuses as its frames go
// on. A write is kept whole or not at all, and waits for the write lock of
// other connections (another object, another process: an app, its widget,
// a prefetch service) on the thread that stores, never the host's: what a
// host's call writes (the capacities' evictions) is written at once when
// nothing is in the way, else by the next store. The use a find records
// is written the same way. No lock or transaction outlives a call. The
// file's life (opening it, its format mark, the key of its entries' names,
// setting a damaged file aside, its log, making room on a full disk) is
// KxCacheFile's, the reads' connection KxCacheReader's; this class reads
// and writes the entries.
// The file is journalled, so a process killed at any instant leaves it
// whole; one that SQLite finds damaged all the same is set aside and the
// cache starts empty. A write is reported kept only once it is in the file
// the path names: a connection whose file was set aside by another process,
// or removed with the app's data, opens the file now at the path, before a
// read as before a write (a status says "not in store" until a find or a
// store has opened it), and writes there. Use Shared() to get the one
// object of a file in the process.
//
// The entry capacity and the byte capacity (the sum of the entries' sizes)
// hold for what this object can see: its own writes since it last counted
// the table. Rows that other connections add meanwhile are counted when it
// next counts (after it opens, after a failed operation, Remove or Clear,
// after it evicts a row someone else removed first). The files on disk are
// kept within the byte capacity and a few MiB however many connections
// write: the file's pages in use within kFileMarginBytes above it, evicting
// the oldest entries of any connection; the write-ahead log copied into
// the file once it passes kLogLimitBytes and then written again from its
// start (waiting for other connections' checkpoints as for a lock, and
// writing nothing while a log past it cannot be copied in), and cut to
// nothing when the cache opens and closes; the shared
// memory beside the log is some tens of KiB. A write that makes the file
// longer has the disk reserve the room first, so that the log can always
// be copied into the file; while another connection copies its log, which
// the reservation would write across, the disk's free room is only looked at. On a full disk a write empties the log and
// tries again, then evicts the oldest entries one at a time, its own bytes
// and then what its log needs, until it fits; while the disk stays full,
// writes evict as much as they add, each copied into the file so that the
// log does not grow. The file is never removed for want of room: others
// may hold it, and it would give no room back while they do. A cache that
// could not write works again as soon as there is room.
//
// An entry is kept under the name Kx::Url::CacheName gives its URL, a
// function of the URL and the folder's key alone, so that every process
// finds what any other stored: every part of the request that can change
// the answer, so that two requests whose answers may differ never share an
// entry, with what may be a secret (the user-info, every value of the
// query: a host may pass a secret under any name) only as a hash keyed by
// the folder's key (KxCacheNameKey), which stays out of the file,
// and the parameters a key or token travels under left out: no password or
// key reaches the file, and a host that changes its key keeps its entries.
// A file written under earlier names (whole URLs, which hold credentials in
// its entries and in the bytes of those it deleted; or names that several
// requests shared) is started afresh when the cache first opens it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "GenericProxy/Cache/KxCacheEviction.h"
#include "GenericProxy/Cache/KxCacheFile.h"
#include "GenericProxy/Cache/KxCacheReader.h"
#include "GenericProxy/Cache/KxCacheStamps.h"
#include "GenericProxy/Cache/KxCacheStatements.h"
#include "GenericProxy/Cache/sql.h"
#include "url/KxMapResource.h"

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
  static constexpr int64_t kNoExpiry = KxCacheStamps::kNoExpiry;
  static constexpr uint64_t kDefaultCapacityBytes = KxCacheEviction::kDefaultCapacityBytes;
  static constexpr uint32_t kDefaultCapacityObjects = KxCacheEviction::kDefaultCapacityObjects;
  // The file's user_version: its entries are named by Kx::Url::CacheName.
  static constexpr int64_t kNamesVersion = KxCacheFile::kNamesVersion;

  // The folder of the cache files: the host's data cache path when it set
  // one, else "/sdcard/vardelmo/".
  static std::string DefaultFolder();
  // The one cache object of that file in the process while anyone holds it;
  // made (and opened) when there is none. Every spelling of the folder
  // ("dir", "dir/", "dir//", "dir/.") names the same file.
  static std::shared_ptr<KxCache> Shared(const std::string& baseName, const std::string& folder = DefaultFolder());

  // How long a write waits for another connection's lock to pass: well
  // beyond what a store with its evictions or a checkpoint holds it for (a
  // few milliseconds), while a lock held for longer fails the call within
  // a second rather than holding up its thread. Reads wait for none.
  static constexpr int kBusyTimeoutMs = KxCacheFile::kBusyTimeoutMs;
  // The write-ahead log is copied into the file and truncated once a write
  // leaves it this long.
  static constexpr int64_t kLogLimitBytes = KxCacheFile::kLogLimitBytes;
  // How far the file's pages in use may pass the byte capacity
  // (KxCacheEviction).
  static constexpr int64_t kFileMarginBytes = KxCacheEviction::kFileMarginBytes;

  // Opens the file `baseName` in `folder`, which must exist; check IsOpen().
  // A relative folder is taken from the working directory of this moment.
  explicit KxCache(const std::string& baseName, const std::string& folder = DefaultFolder());
  // Deletes the rows not marked persistent and empties the log.
  ~KxCache();
  KxCache(const KxCache&) = delete;
  KxCache& operator=(const KxCache&) = delete;

  // Whether the cache works. An open that failed (another connection's lock,
  // a full disk) is tried again here and by every find and write while the
  // folder exists.
  bool IsOpen();
  const std::string& GetBaseName() const { return m_baseName; }
  const std::string& GetFullPath() const { return m_file.Path(); }

  // Freshness without reading the data: NotInStore, Expired or InStore
  // (KxCacheStamps::IsFresh: an entry stays fresh for the lifetime it was
  // written with, whatever is done to the date meanwhile; one without
  // device times, written "after now", by a clock since put right, is
  // Expired).
  // Never waits for a lock; NotInStore while the file is not open, or was
  // replaced and not opened again yet.
  eKxCacheDataStatus GetStatus(const std::string& name);
  // The entry's bytes with its status. Expired and InStore count as a use
  // (access time and use count), recorded now or with the next write when
  // a write is in the way; Corrupt (size or CRC mismatch) and
  // MissingFromStore (no bytes) leave the row as it is.
  std::pair<eKxCacheDataStatus, KxMapResource> Find(const std::string& name);
  // Writes a new, expired or damaged entry (a fresh one is kept as it is),
  // of an answer asked for at a time not known, then evicts down to the
  // capacities. True only when the entry is in the file as it returns:
  // false, logged, when the write failed (the cache is as it was) or when
  // the entry went with the evictions of its own store (it is larger than
  // the capacity or the room on the disk).
  bool Store(const std::string& name, const KxMapResource& resource, int64_t expireTime);
  bool Store(const std::string& name, const KxMapResource& resource);
  // What an entry holds once a write decided on it, as Find reads it; none
  // when the write failed, which leaves the entry as it was.
  using Held = std::optional<std::pair<eKxCacheDataStatus, KxMapResource>>;
  // Writes the server's answer to a request sent at `asked` (by the
  // device's clocks, which the processes sharing the file share) over what
  // the entry holds, fresh or not, unless that answers a request sent
  // later: the entry is read, the two compared (KxCacheStamps::Newer) and
  // the newer written in one transaction, so that of the answers several
  // processes store for one entry the newest stays, whichever lands last
  // and whatever is done to the date in between. An entry of unknown age (a
  // plain Store's, one written before the file held answer times, or by a
  // writer that knows nothing of them) is older than any answer. Then
  // evicts down to the capacities. Held: the answer, or the newer one kept;
  // NotInStore when the answer went with the evictions of its own store.
  Held StoreNewest(const std::string& name, const KxMapResource& resource, int64_t expireTime,
                   const Kx::Foundation::ClockReadings& asked);
  // The same, of a request sent at `askedAt` by the wall clock alone.
  Held StoreNewest(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t askedAt);
  // Deletes the entry of `name`, if any: a damaged one would otherwise stay.
  void Remove(const std::string& name);
  void Clear();
  // Each sets one limit and evicts down to both, at once unless a write is
  // in the way, which the next store then evicts for.
  void SetCapacityBytes(uint64_t bytes);
  void SetCapacityObjects(uint32_t count);
  uint64_t GetCapacityBytes() const { return m_eviction.CapacityBytes(); }
  uint32_t GetCapacityObjects() const { return m_eviction.CapacityObjects(); }

  // zlib's CRC-32 of the bytes.
  static uint32_t Crc(const unsigned char* data, size_t length);
  // The local time of `time` as asctime writes it, line end included.
  static std::string formatExpiration(int64_t time);

 private:
  // A row as Find reads it, with its size column.
  struct Entry {
    eKxCacheDataStatus status = eKxCacheDataStatus_NotInStore;
    KxMapResource resource;
    int64_t size = 0;
  };

  using Clocks = Kx::Foundation::ClockReadings;

  // The file's hooks: the statements prepared once the file is ready, with
  // the reads' connection opened again; finalised before it closes.
  bool PrepareStatements();
  void FinalizeStatements();
  // Under the cache mutex: whether the file works (KxCacheFile::Ready), with
  // the reads' connection open on it.
  bool Ready();
  // Under the read mutex: opens the reads' connection on the file the
  // writes' connection has open, unless it reads that file already.
  void OpenReader();
  void CloseReader();
  // Under the read mutex: whether the reads' connection reads the file at
  // the path, opened again as writers read it where it read a file as
  // unchanging that another connection now writes.
  bool ReaderCurrent();
  // Ends a read on the reads' connection: whether it met no failure.
  bool FinishRead();
  // Find on the writes' connection, which opens the file: when the reads'
  // connection cannot read it.
  std::pair<eKxCacheDataStatus, KxMapResource> FindOpening(const std::string& url, const Clocks& now);
  // A use of the entry `name` found at `now`, for a write to record.
  void NoteUse(const std::string& name, int64_t now);
  // This process's reading of the file's count of writes, for answers asked
  // for since (`asked`): none for one asked before it was read.
  KxCacheStamps::CountRead CountBefore(const Clocks& asked) const;
  KxCacheStamps::CountRead CountRead() const;
  // The following run under the cache mutex.
  // Runs `work` as one write transaction: kept whole when every statement
  // and the commit succeeded in the file at the path, else rolled back
  // whole. Tried again after the file was replaced or set aside, and after
  // a full disk once room is made: `room` bytes, what the write adds, of
  // the oldest entries, and what its log needs. Without `wait` it gives up
  // at once when another connection's lock or anything else is in the way.
  template <typename Work>
  bool Write(Work work, int64_t room, bool wait = true);
  // In a write: the uses noted.
  void RecordUses();
  // Records the uses noted in a write of their own, unless one is in the way.
  void RecordUsesNow();
  // Ends an operation: whether it met no failure. After a failure nothing is
  // left in a transaction, and a file found damaged is set aside.
  bool Finish();
  // Evicts the oldest entries until `bytes` of them have gone, one at a
  // time, each copied into the file before the next: on a full disk, the
  // room one gives back is the room the next needs in the log. The bytes
  // that went.
  int64_t EvictOneByOne(int64_t bytes);
  // Read with `statement`, the status or the find statement of either
  // connection.
  eKxCacheDataStatus StatusOf(sql& statement, const std::string& name, const Clocks& now);
  Entry EntryOf(sql& statement, const std::string& name, const Clocks& now);
  // When the answer the entry holds was asked for, as far as the file
  // tells; none when not at all.
  std::optional<KxCacheStamps::Asked> AnswerTime(const std::string& name);
  // Store and StoreNewest: `asked` none for Store.
  Held Put(const std::string& url, const KxMapResource& resource, int64_t expireTime, std::optional<Clocks> asked);
  // Whether an answer asked for at `asked` (none: a plain Store) goes over
  // `entry`, whose answer was asked for at `entryAsked`.
  static bool Replaces(const Entry& entry, const std::optional<KxCacheStamps::Asked>& entryAsked,
                       const std::optional<Clocks>& asked, const Clocks& now, const KxCacheStamps::CountRead& read);
  // In a write of the entry: its times by the device clock, when the file
  // holds them and the device clock can tell.
  void SetDeviceTimes(const std::string& name, const std::optional<Clocks>& asked, const Clocks& now);
  // Each: whether it wrote the row.
  bool Insert(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now);
  bool Update(const std::string& name, const KxMapResource& resource, int64_t expireTime, int64_t now,
              int64_t oldSize);
  // Logs the new limit and evicts down to both limits.
  void EvictToCapacity(const char* setting, uint64_t value);
  void LogWrite(const char* verb, const std::string& name, uint32_t length, int64_t expireTime) const;

  const std::string m_baseName;
  // The writes' connection, taken before the reads' when both are.
  std::mutex m_mutex;
  KxCacheFile m_file;
  KxCacheStatements m_statements;
  KxCacheEviction m_eviction;
  // The file's count of writes as this connection opened it (-1: the file
  // keeps none), and when by this process's steady clock.
  std::atomic<int64_t> m_countAtOpen{-1};
  std::atomic<int64_t> m_countReadSteadyMs{0};
  std::mutex m_readMutex;
  KxCacheReader m_reader;
  sql m_readStatus;
  sql m_readFind;
  // What the file held as the reads' statements were prepared.
  KxCacheStatements::Times m_readerTimes = KxCacheStatements::kNoTimes;
  // The uses finds found no moment to record, by name: in which order they
  // came and when each was. Past kMostUses more are not recorded.
  static constexpr size_t kMostUses = 4096;
  std::mutex m_usesMutex;
  std::map<std::string, std::pair<uint64_t, int64_t>> m_uses;
  uint64_t m_usesNoted = 0;
  // A write that may not wait failed other than for a lock: such writes
  // wait for a write that may to succeed.
  bool m_writesWait = false;
};
