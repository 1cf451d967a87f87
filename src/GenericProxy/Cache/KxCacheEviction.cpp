#include "GenericProxy/Cache/KxCacheEviction.h"

#include <algorithm>

#include "GenericProxy/Cache/KxCacheFile.h"
#include "GenericProxy/Cache/KxCacheStatements.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Url::MaskUrl;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxCache");

namespace {

// The totals within what the arithmetic of a row's sizes can hold: damaged
// size columns can sum to anything.
constexpr int64_t kMaxTotal = int64_t(1) << 62;

}  // namespace

KxCacheEviction::KxCacheEviction(KxCacheFile& file, KxCacheStatements& statements)
    : m_file(file), m_statements(statements) {}

void KxCacheEviction::Added(int64_t count, int64_t bytes) {
  m_knownTotals.count += count;
  m_knownTotals.bytes += bytes;
}

KxCacheEviction::Excess KxCacheEviction::OverCapacity(const Totals& totals) const {
  Excess excess;
  excess.count = totals.count - static_cast<int64_t>(m_capacityObjects);
  if (totals.bytes > 0 && static_cast<uint64_t>(totals.bytes) > m_capacityBytes) {
    excess.bytes = totals.bytes - static_cast<int64_t>(m_capacityBytes);
  }
  return excess;
}

void KxCacheEviction::Evict(const Clocks& now, const KxCacheStamps::CountRead& read) {
  if (!m_totalsKnown) {
    Totals totals;
    sql& count = KxCacheStatements::Fresh(m_statements.totals);
    while (count.Step()) count >> totals.count >> totals.bytes;
    // Damaged size columns can sum to anything; keep room for the arithmetic.
    totals.count = std::clamp<int64_t>(totals.count, 0, kMaxTotal);
    totals.bytes = std::clamp<int64_t>(totals.bytes, 0, kMaxTotal);
    m_knownTotals = totals;
    // Should the count have failed, the write is undone and counts again.
    m_totalsKnown = true;
  }
  const Excess overCapacity = OverCapacity(m_knownTotals);
  if (overCapacity.Any()) EvictOldest(now, read, overCapacity);

  // The file holds more than the entries' bytes, and rows of other
  // connections this one has not counted. Sizes understate the pages a row
  // frees, so one more look is seldom needed.
  const int64_t fileLimit = static_cast<int64_t>(std::min<uint64_t>(m_capacityBytes, kMaxTotal)) + kFileMarginBytes;
  for (int look = 0; look < 2; ++look) {
    const int64_t over = m_file.PageBytes().second - std::min(fileLimit, m_file.RoomLimit());
    if (over <= 0 || !EvictOldest(now, read, Excess{0, over}).Any()) break;
  }
}

KxCacheEviction::Excess KxCacheEviction::EvictOldest(const Clocks& now, const KxCacheStamps::CountRead& read,
                                                      Excess excess) {
  Excess gone;
  Candidates candidates;
  for (sql* statement : {&m_statements.expired, &m_statements.past, &m_statements.future, &m_statements.present}) {
    Collect(*statement, now, read, excess, candidates);
  }
  for (const auto& [name, size] : candidates.names) {
    KX_LOG(s_topic, LogLevel_Info) << "Evicted " << MaskUrl(name);
    KX_LOG(s_topic, LogLevel_Verbose) << "entry count: " << m_knownTotals.count << ", \t target: "
                                      << m_capacityObjects;
    KX_LOG(s_topic, LogLevel_Verbose) << "capacity bytes: " << m_knownTotals.bytes << ", \t target: "
                                      << m_capacityBytes;
    KX_LOG(s_topic, LogLevel_Verbose) << "size this entry: " << size;
    if (KxCacheStatements::WroteOneRow(m_file.Db(), KxCacheStatements::Fresh(m_statements.deleteOne) << name)) {
      m_knownTotals.count -= 1;
      m_knownTotals.bytes -= size;
      gone.count += 1;
      gone.bytes += size;
    } else {
      m_totalsKnown = false;
    }
  }
  return gone;
}

void KxCacheEviction::Collect(sql& statement, const Clocks& now, const KxCacheStamps::CountRead& read, Excess& left,
                              Candidates& candidates) {
  // None for a file of this kind.
  if (!left.Any() || statement.Outputs() == 0) return;
  KxCacheStatements::Fresh(statement);
  if (statement.Inputs() > 0) statement << now.wall;
  // The expired rows' statement asks the device clock too, where the file
  // holds its times, and the count this process read.
  if (statement.Inputs() > 1) {
    if (now.device.start.empty()) {
      statement << sql::null;
    } else {
      statement << now.device.start;
    }
    statement << now.device.ms;
  }
  if (statement.Inputs() > 3) {
    if (read) {
      statement << *read;
    } else {
      statement << sql::null;
    }
  }
  while (statement.Step()) {
    std::pair<std::string, int64_t> candidate;
    statement >> candidate.first >> candidate.second;
    if (!candidates.taken.insert(candidate.first).second) continue;
    candidate.second = KxCacheStatements::StoredSize(candidate.second);
    left.count -= 1;
    left.bytes -= candidate.second;
    candidates.names.push_back(std::move(candidate));
    if (!left.Any()) break;
  }
  // Stopped early: the statement still holds its read.
  statement.Reset();
}
