/*
 * Follows each transfer from Begin, which files its masked URL under the caller's key, to End,
 * which removes the key and adds a finished record to the ring. One mutex guards the map, the ring
 * and the counters. The counters keep their totals when old records leave the ring.
 */
#include "url/KxUrlStatistics.h"

#include <algorithm>

#include "foundation/FoundationFactory.h"
#include "foundation/Time.h"
#include "url/MaskUrl.h"

bool KxUrlStatistics::TxRecord::isErrorRecord(const TxRecord& record) {
  return record.errorCode != KxUrl::OK && record.errorCode != KxUrl::Canceled;
}

// The static local is set up once even when threads race to the first call. The private
// constructor rules out make_shared.
std::shared_ptr<KxUrlStatistics> KxUrlStatistics::GetInstance() {
  // Never destroyed: worker threads record transfers up to the process's end.
  static const std::shared_ptr<KxUrlStatistics>* const instance =
      new std::shared_ptr<KxUrlStatistics>(new KxUrlStatistics());
  return *instance;
}

void KxUrlStatistics::Begin(void* key, const std::string& url) {
  // Masking comes before the lock, so parsing a URL holds up no other thread.
  std::string masked = Kx::Url::MaskUrl(url);
  std::lock_guard<std::mutex> lock(m_mutex);
  // A key begun twice keeps one entry but counts as two starts.
  m_inProgress[key] = std::move(masked);
  ++m_started;
}

void KxUrlStatistics::End(void* key, const std::string& url, KxUrl::ErrorCode code, long status,
                          const std::vector<double>& values, const std::string& reason) {
  TxRecord record;
  record.url = Kx::Url::MaskUrl(url);
  record.errorCode = code;
  record.httpStatus = status;
  record.reason = reason;
  double* const fields[] = {&record.totalTime, &record.bytesDownloaded, &record.downloadSpeed,
                            &record.bytesUploaded, &record.uploadSpeed};
  // The order of `fields` is the order callers must fill `values` in. Two values set totalTime and
  // bytesDownloaded and leave the rest 0; values past the fifth are ignored.
  for (size_t i = 0; i < std::min(values.size(), std::size(fields)); ++i) *fields[i] = values[i];
  record.endTime = Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr);

  std::lock_guard<std::mutex> lock(m_mutex);
  m_inProgress.erase(key);
  // Numbered under the same lock as the push, so ids rise in ring order.
  record.id = m_nextId++;
  // Read the byte counts before the record is moved into the ring below.
  m_bytesTransferred += static_cast<uint64_t>(record.bytesDownloaded + record.bytesUploaded);
  m_records.push_back(std::move(record));
  while (m_records.size() > m_capacity) m_records.pop_front();
}

void KxUrlStatistics::NoteResourceRequest() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_resourceRequests;
}

std::vector<KxUrlStatistics::TxRecord> KxUrlStatistics::RequestBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return std::vector<TxRecord>(m_records.begin(), m_records.end());
}

uint32_t KxUrlStatistics::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<uint32_t>(m_inProgress.size());
}

uint32_t KxUrlStatistics::TransfersEnded() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Ids start at 1: after three ends m_nextId is 4, and the result is 3.
  return m_nextId - 1;
}

uint32_t KxUrlStatistics::TransfersStarted() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_started;
}

uint32_t KxUrlStatistics::ResourceRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_resourceRequests;
}

bool KxUrlStatistics::NetworkReachable() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An empty ring gives false, while a cancelled transfer is enough for true.
  return std::any_of(m_records.begin(), m_records.end(),
                     [](const TxRecord& record) { return !TxRecord::isErrorRecord(record); });
}

uint64_t KxUrlStatistics::BytesTransferred() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytesTransferred;
}

void KxUrlStatistics::SetRequestBufferSize(unsigned int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_capacity = size;
  if (m_records.size() > size) m_records.erase(m_records.begin() + size, m_records.end());
}
