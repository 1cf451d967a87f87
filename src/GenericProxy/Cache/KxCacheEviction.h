#pragma once
// What a download cache evicts, in its writes, to keep within its
// capacities: the entry and the byte capacity over the table's totals as
// this object counts them (its own writes since it last counted the table;
// counted again after anything it cannot account for), and the file's
// pages in use within kFileMarginBytes above the byte capacity and within
// the room the disk has. Expired entries go first, then the least recently
// used, in the order the file's writes recorded the uses, or where the
// file holds no such order by the wall clock's access times (one used
// "after now", by a clock since set back, ranks as just used).
// The capacities may be set and read on any thread; the rest runs in the
// cache's writes, under its mutex.
#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>

#include "GenericProxy/Cache/KxCacheStamps.h"
#include "foundation/Time.h"

class KxCacheFile;
class KxCacheStatements;
class sql;

class KxCacheEviction {
 public:
  static constexpr uint64_t kDefaultCapacityBytes = 67108864;
  static constexpr uint32_t kDefaultCapacityObjects = 65536;
  // How far the file's pages in use may pass the byte capacity: what the
  // rows hold beyond their data (names, times, indexes, part-filled pages)
  // and the rows of other connections.
  static constexpr int64_t kFileMarginBytes = 1 << 20;

  // Entries and bytes: beyond a limit, or gone.
  struct Excess {
    int64_t count = 0;
    int64_t bytes = 0;
    bool Any() const { return count > 0 || bytes > 0; }
  };
  using Clocks = Kx::Foundation::ClockReadings;

  KxCacheEviction(KxCacheFile& file, KxCacheStatements& statements);
  KxCacheEviction(const KxCacheEviction&) = delete;
  KxCacheEviction& operator=(const KxCacheEviction&) = delete;

  void SetCapacityBytes(uint64_t bytes) { m_capacityBytes = bytes; }
  void SetCapacityObjects(uint32_t count) { m_capacityObjects = count; }
  uint64_t CapacityBytes() const { return m_capacityBytes; }
  uint32_t CapacityObjects() const { return m_capacityObjects; }

  // The table is counted again before the next eviction: after another
  // file, a failure, or rows of sizes not known.
  void Recount() { m_totalsKnown = false; }
  // A row this object wrote: `count` more entries, `bytes` more bytes.
  void Added(int64_t count, int64_t bytes);
  // Evicts down to both capacities and the file's limit. `read` is this
  // process's reading of the file's count of writes.
  void Evict(const Clocks& now, const KxCacheStamps::CountRead& read);
  // Deletes expired entries, then the least recently used, until `excess`
  // is covered; what went.
  Excess EvictOldest(const Clocks& now, const KxCacheStamps::CountRead& read, Excess excess);

 private:
  struct Totals {
    int64_t count = 0;
    int64_t bytes = 0;
  };
  // Eviction candidates in order, each once, and what they cover.
  struct Candidates {
    std::deque<std::pair<std::string, int64_t>> names;
    std::set<std::string> taken;
  };
  Excess OverCapacity(const Totals& totals) const;
  // Collects candidates from `statement` until `left` is covered.
  void Collect(sql& statement, const Clocks& now, const KxCacheStamps::CountRead& read, Excess& left,
               Candidates& candidates);

  KxCacheFile& m_file;
  KxCacheStatements& m_statements;
  std::atomic<uint64_t> m_capacityBytes{kDefaultCapacityBytes};
  std::atomic<uint32_t> m_capacityObjects{kDefaultCapacityObjects};
  // The table's entry count and byte total, kept up to date by the cache's
  // own writes so that eviction does not read the whole table per store;
  // read again after anything it cannot account for.
  Totals m_knownTotals;
  bool m_totalsKnown = false;
};
