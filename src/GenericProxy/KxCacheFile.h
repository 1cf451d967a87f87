#pragma once
// The life of one download cache file, beside the reads and writes of its
// entries (KxCache): the connection and its opening, the format mark, the
// key its entries are named with, setting a damaged file aside, the
// write-ahead log and making room on a full disk. Several processes (an
// app, its widget, a prefetch service) share the folder, so every decision
// about the file or the key is made under a lock and on what is read again
// under that lock:
// - a file is opened, its log and shared memory with it, under the shared
//   lock of KxCacheFileLock; a new file gets its table and its format mark
//   in one transaction, so that no process ever sees a file of this format
//   without its mark, and a file of an earlier format that is kept gets
//   its tables of answer and device times with its new mark the same way.
//   A file of an earlier format that cannot be written now (a full disk,
//   another process's long write, a file it may not write) is read and
//   written as it is, its answers of unknown age or ordered by the wall
//   clock, and given what it lacks at a later write: once a write found
//   room after the disk was full, or the next one after a lock;
// - a file this process may not write (a read-only mount, a folder or a
//   file whose mode it may not write, storage so full that SQLite cannot
//   make the shared memory beside it) is only read, as unchanging where
//   SQLite can make no log and shared memory beside it, every write
//   refused, said once in words the user acts on, and opened again for
//   writing once the file and its folder can be written and the storage has
//   room, or once another connection writes it;
// - a file is removed only under the exclusive lock, after checking that
//   the path still names it and, for a file of an earlier format, that its
//   mark still says so: only a damaged file or one of an earlier format is
//   set aside, never a file others hold for want of room;
// - the key is the folder's (KxCacheNameKey), checked before each write
//   and each find that its reads' connection (KxCacheReader) cannot make,
//   together with the file, its log and its shared memory: a connection
//   whose file, log, shared memory or key was removed or replaced (the app's
//   data cleared, another process set the file aside, a user removed a
//   file) opens the file and key now at the path, and the reads' connection
//   with them, never copying into the files at the path, nor removing them,
//   from what it had open, but for a log removed alone: that one is copied
//   into the file the path still names; and for a log or shared memory
//   left at the path by a file removed: those go, under the exclusive lock,
//   before a file is made there.
// Not locked: the cache's mutex guards it; IsOpen may be asked from any
// thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "GenericProxy/KxCacheNameKey.h"
#include "GenericProxy/sql.h"
#include "GenericProxy/sqlite.h"
#include "url/CacheName.h"

class KxCacheFile {
 public:
  // The file's user_version: from kNamesVersion on its entries are named by
  // Kx::Url::CacheName; from kAnswerTimesVersion on the file holds when each
  // entry's answer was asked for by the wall clock (the table answerTimes);
  // from kDeviceTimesVersion on, when each entry was written and its answer
  // asked for by the device clock too (deviceTimes); from kFormatVersion on,
  // a count of its writes and, by it, when each entry was last written and
  // used (writeCount, entryOrder), kept by the file's own triggers whoever
  // writes. A file of an earlier of these is given what it lacks as it
  // opens, its entries kept.
  static constexpr int64_t kNamesVersion = 2;
  static constexpr int64_t kAnswerTimesVersion = 3;
  static constexpr int64_t kDeviceTimesVersion = 4;
  static constexpr int64_t kFormatVersion = 5;
  static constexpr int kBusyTimeoutMs = 1000;
  static constexpr int64_t kLogLimitBytes = 1 << 20;

  // What the entries' side keeps on the connection: `prepare` its
  // statements once the file is ready (a new connection: what it counted is
  // to be counted again), and again once the file was given its answer
  // times; `finalize` them before the connection closes.
  struct Statements {
    std::function<bool()> prepare;
    std::function<void()> finalize;
  };

  // Not opened until Open().
  KxCacheFile(std::string fullPath, Statements statements);
  // Empties the log, unless the file never opened.
  ~KxCacheFile();
  KxCacheFile(const KxCacheFile&) = delete;
  KxCacheFile& operator=(const KxCacheFile&) = delete;

  const std::string& Path() const { return m_fullPath; }
  sqlite& Db() { return m_db; }
  bool IsOpen() const { return m_open; }
  // The key the entries' names are made with; only while the file is open.
  const KxCacheNameKey& Key() const { return *m_key; }
  // Whether the file holds when each answer was asked for (the table
  // answerTimes): not while a file of the earlier format waits to be given
  // it.
  bool HoldsAnswerTimes() const { return m_answerTimes; }
  // Whether it holds them by the device clock too (the table deviceTimes),
  // beside the answer times.
  bool HoldsDeviceTimes() const { return m_deviceTimes; }
  // Whether it counts its writes and orders its entries' uses by them.
  bool HoldsWriteOrder() const { return m_writeOrder; }
  // Whether the file may only be read (a read-only mount, a file this
  // process may not write, full storage): no write is tried until it can
  // be written, when it is opened again.
  bool ReadOnly() const { return m_readOnly; }
  // Why a file is only read, in the words of the line that says so.
  enum class Refusal { None, StorageFull, FolderNotWritable, FileNotWritable, SharedMemory };
  // How the file was opened, for the reads' connection to open it so too.
  sqlite::Access Access() const { return m_access; }

  // Opens the file, setting a damaged one or one of an earlier format
  // aside, and logs the outcome.
  bool Open();
  // Whether the file works: opens it again when it failed to open while
  // the folder exists, and when the path names another file or the folder
  // another key than the connection's; copies a log due into the file, and
  // gives a file of the earlier format its answer times when it may.
  bool Ready();
  // The name of an entry's URL; only while the file is open.
  std::string NameOf(const std::string& url) const { return m_names->Of(url); }

  // SQLite found the file damaged: it is set aside, unless another process
  // did so first, and the file at the path opened. Whether it is open.
  bool SetAsideDamaged();
  // The path no longer names the file, its log or its shared memory (a
  // write landed in them, or one was about to): opens those it names, after
  // copying a removed log into the file when only that went, and says so.
  // Whether it is open.
  bool Reopen();

  int64_t PageSize() const { return m_pageSize; }

  // Whether a write may start: not while a log past its limit could not be
  // copied into the file (said once); with `wait`, for other connections'
  // work in the way of that copy.
  bool MayWrite(bool wait);
  // In a write that made the file longer, has the disk reserve the room of
  // its new pages before the commit, or fails the write as the disk is full:
  // growth left in the log without room in the file would keep every later
  // write from emptying the log. Whether the file grows on the disk.
  bool ReserveGrowth();
  // A write was committed into the file at the path: copies its log into
  // the file at once when `copyNow`, or once the log passed its limit,
  // waiting for other connections' work in the way when `wait`.
  // `roomMade`: room had to be made for it, and what it took is what the
  // cache has while the disk stays full.
  void Written(bool copyNow, bool roomMade, bool wait);
  // The disk was full at the last write: every write is copied into the
  // file at once, so that the log does not grow.
  bool DiskFull() const { return m_diskFull; }

  // The room made for one write on a full disk.
  struct RoomMaking {
    // What the write adds; nothing is evicted for a write that adds none.
    int64_t own = 0;
    int attempts = 0;
    int64_t evicted = 0;
  };
  // Evicts the oldest entries until at least the bytes asked for have gone,
  // each copied into the file before the next: the bytes that went.
  using Evict = std::function<int64_t(int64_t bytes)>;
  // The disk is full: whether the write may be tried again. First copies
  // the log into the file (where it cannot, evicts for the growth it
  // holds); then evicts the write's own room, then for
  // its log as much again each time, up to twice what it needed. The file
  // stays whatever happens: removing it gives no room back while another
  // process holds it, and costs every entry.
  bool MakeRoom(RoomMaking& making, const Evict& evict);
  // A write succeeded: making room is worth trying again.
  void RoomFound() { m_evictingInVain = false; }
  // Copies the log into the file and starts it afresh, waiting for other
  // connections as for a lock: SQLite's result.
  int CopyLog() { return m_db.CheckpointLog(sqlite::Checkpoint::Restart); }

  // The bytes of the file's pages: all of them, and those in use.
  std::pair<int64_t, int64_t> PageBytes();
  // The most the file's pages may take while the disk is full; lifted once
  // the disk has room for a write beyond it and kRoomAgain more.
  int64_t RoomLimit();

  // How a file that must go is named in the line that says so.
  static const char kDamaged[];
  static bool IsDamage(int result);
  static bool IsFull(int result);

 private:
  bool Connect();
  // Opens the file at the path and prepares it under the shared lock.
  bool ConnectUnderLock();
  bool ConnectAs(sqlite::Access access);
  // Where the file cannot be opened for writing: opens it to be read as it
  // is, unless its log holds what only a writer can read.
  bool ConnectToRead();
  // Why it cannot be written now.
  Refusal WhyReadOnly() const;
  // Says once why stores are refused, or that they are taken again.
  void SayRefusal();
  // Whether a file read as it is may now be opened for writing.
  bool MayWriteAgain() const;
  // A log and shared memory that SQLite made with the mode of a file that
  // could not be written then keep it from being written now: they take
  // the file's mode, where this process owns them.
  void MatchModes() const;
  // Reads (or makes) the folder's key of the hash in the entries' names.
  bool LoadNames();
  // Applies the settings, gives a new file its table and mark, and
  // prepares every statement.
  bool Prepare();
  // Whether the file has its table, and its mark: read in one transaction.
  struct Format {
    bool table = false;
    int64_t mark = -1;
    // The table of when each entry's answer was asked for.
    bool answerTimes = false;
    // The table of the entries' times by the device clock.
    bool deviceTimes = false;
    // Both indexes of the orders eviction walks.
    bool indexes = false;
    // The count of writes, the order of the entries and their triggers.
    bool writeOrder = false;
  };
  Format ReadFormat();
  // Gives a file without the table its tables and its mark, and a file of
  // an earlier format the tables it lacks and its new mark (or keeps it
  // as it is while it cannot be written); notes in m_namedTheOldWay a file
  // named another way.
  bool MakeOrCheckFormat();
  // Gives the file what this format has and it lacks, in one transaction
  // decided on what is read again under the write lock, waiting for
  // another connection's write lock only with `wait`: whether it did.
  bool Upgrade(bool wait);
  // Upgrade without waiting, for a file of the earlier format read as it
  // is; said once it worked.
  void UpgradeNow();
  // Notes what the file holds as it is now opened or was finished.
  void Opened(const Format& format);
  // Why a file of this format must go: named an earlier way, or null.
  static const char* OldWay(const Format& format);
  // A file without the table, or a kept one without the tables of answer
  // and device times, the indexes or the mark of kFormatVersion.
  static bool Unfinished(const Format& format);
  void Disconnect();
  // Removes the file the connection had open, with its journals, unless
  // another process did so first or (for an earlier format) the file no
  // longer is one, logs `reason` and opens the file at the path.
  bool StartAfresh(const char* reason);
  bool OpenFor(const char* setAside);
  void LogReplaced(const char* what) const;
  // One line: which files went, and what the user does about it.
  void LogMoved(const sqlite::Moved& moved) const;
  // The file was removed, its log or shared memory left at the path: they
  // go too, or SQLite would take them for those of the file made there next,
  // whose pages they are not.
  void RemoveLeftBehind();
  // Copies the log into the file once it has passed its limit, or when an
  // earlier try did not finish, so that the next write starts it afresh;
  // `wait` for other connections as for a lock.
  void KeepLogShort(bool wait);

  const std::string m_fullPath;
  Statements m_statements;
  sqlite m_db;
  sql m_pageBytes;
  std::atomic<bool> m_open{false};
  bool m_answerTimes = false;
  bool m_deviceTimes = false;
  bool m_writeOrder = false;
  sqlite::Access m_access = sqlite::Access::ReadWrite;
  bool m_readOnly = false;
  Refusal m_refusal = Refusal::None;
  // What the last line about refused stores said: said again only when
  // that changes.
  Refusal m_refusalSaid = Refusal::None;
  // Opened again once it seemed writable, SQLite still found it read-only,
  // with this room on the disk: tried again only once the disk has more.
  std::optional<int64_t> m_stillReadOnlyAt;
  // A file of the earlier format, read as it is, is to be upgraded: at the
  // next write, or, after it could not be written for want of room or
  // leave, once a write needed no room.
  bool m_upgradeDue = false;
  bool m_upgradeWaitsForRoom = false;
  // A failed open was logged: its retries are not.
  bool m_openFailureLogged = false;
  // Why the file opened is started afresh: its entries were named another
  // way; null when they were not.
  const char* m_namedTheOldWay = nullptr;
  std::optional<KxCacheNameKey> m_key;
  // Names each entry, once the folder's key is known.
  std::optional<Kx::Url::CacheName> m_names;
  int64_t m_pageSize = 4096;
  // A checkpoint that was due could not finish for other connections' work:
  // nothing is written until it has.
  bool m_checkpointDue = false;
  // Writes were held back for it: said once.
  bool m_writesHeld = false;
  // The log found at the open was long: it is cut to nothing rather than
  // kept for reuse.
  bool m_logLeftBehind = false;
  // A write found the disk full (MakeRoom), and RoomLimit has not found
  // room again since: said once.
  bool m_diskFull = false;
  // The most the file's pages may take while the disk is full: what they
  // took once the first write that found it full fitted, less what later
  // writes needed for the log.
  static constexpr int64_t kNoRoomLimit = INT64_MAX;
  int64_t m_roomLimit = kNoRoomLimit;
  // A write found no room even after room was made for it: until a write
  // succeeds, none evicts to make room, which would only empty the cache.
  bool m_evictingInVain = false;
};
