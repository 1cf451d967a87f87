/*
 * Keeps a running count of what one prefetch call stores and ends the call at the first answer
 * that does not fit. Scope puts the budget in a thread-local pointer, where Current finds it.
 * Queued collects the callbacks that Admit runs once on stopping, and both work under one mutex.
 * The Sizes object is shared, so its totals can outlive the budget.
 */
#include "GenericProxy/Prefetch/KxPrefetchBudget.h"

#include <utility>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxPrefetch");

namespace {

// The budget of the call naming tiles on this thread.
thread_local std::shared_ptr<KxPrefetchBudget> t_current;

}  // namespace

void KxPrefetchBudget::Sizes::Add(uint64_t bytes) {
  m_bytes += bytes;
  ++m_entries;
}

// Reads the entries before the bytes, while Add writes the bytes first, so an Add running
// meanwhile can raise the average but not lower it.
uint64_t KxPrefetchBudget::Sizes::Average() const {
  const uint64_t entries = m_entries;
  return entries == 0 ? 0 : m_bytes / entries;
}

KxPrefetchBudget::KxPrefetchBudget(std::string call, uint64_t tiles, uint32_t level, Capacity capacity,
                                   std::shared_ptr<Sizes> sizes)
    : m_call(std::move(call)), m_tiles(tiles), m_level(level), m_capacity(capacity), m_sizes(std::move(sizes)) {}

// Scopes may nest: each gives back the budget it found, so they must end in reverse order, on the
// thread that made them.
KxPrefetchBudget::Scope::Scope(std::shared_ptr<KxPrefetchBudget> budget) : m_previous(std::move(t_current)) {
  t_current = std::move(budget);
}

KxPrefetchBudget::Scope::~Scope() { t_current = std::move(m_previous); }

std::shared_ptr<KxPrefetchBudget> KxPrefetchBudget::Current() { return t_current; }

void KxPrefetchBudget::Queued(std::function<void()> withdraw) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // After the stop the list has already been taken, so a late callback is dropped; Admit still
  // refuses that prefetch's answer.
  if (!m_stopped) m_withdrawals.push_back(std::move(withdraw));
}

bool KxPrefetchBudget::Admit(uint64_t bytes) {
  std::vector<std::function<void()>> withdrawals;
  Capacity kept;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped) return false;
    // Kept bytes never exceed the capacity, so the subtraction cannot wrap, whereas adding a huge
    // size could. With 70 of 100 bytes kept, 30 more fit and 31 stop the call.
    if (m_kept.entries < m_capacity.entries && bytes <= m_capacity.bytes - m_kept.bytes) {
      ++m_kept.entries;
      m_kept.bytes += bytes;
      if (m_sizes) m_sizes->Add(bytes);
      return true;
    }
    m_stopped = true;
    withdrawals.swap(m_withdrawals);
    kept = m_kept;
  }
  // Outside the lock: a withdrawal takes the network proxy's. Said once
  // it has stopped: nothing of the call is queued any more.
  for (const auto& withdraw : withdrawals) withdraw();
  KX_LOG(s_topic, LogLevel_Error) << m_call << ": stopped, having kept " << kept.entries << " entries of "
                                  << kept.bytes << " bytes: the " << m_tiles << " tiles of level " << m_level
                                  << " do not fit in the " << m_capacity.entries << " entries and "
                                  << m_capacity.bytes << " bytes the download cache holds";
  return false;
}
