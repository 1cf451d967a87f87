#pragma once
// Records every transfer of the HTTP client: the transfers in progress and a
// ring of the most recent finished ones, for diagnostics. One instance per
// process; every operation takes its lock and queries return copies. URLs are
// kept masked (see MaskUrl).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "url/KxUrl.h"

class KxUrlStatistics {
 public:
  struct TxRecord {
    uint32_t id = 0;  // increasing from 1, one per record
    std::string url;
    KxUrl::ErrorCode errorCode = KxUrl::OK;
    long httpStatus = 0;  // 0 when no status was received
    double totalTime = 0;        // seconds
    double bytesDownloaded = 0;
    double downloadSpeed = 0;    // bytes per second
    double bytesUploaded = 0;
    double uploadSpeed = 0;      // bytes per second
    int64_t endTime = 0;         // seconds since 1970
    // Why it failed, in a few stable words (KxUrl::Failure); empty for a
    // success or an HTTP error status.
    std::string reason;

    // A cancelled transfer is no error.
    static bool isErrorRecord(const TxRecord& record);
  };

  static const unsigned int kDefaultRequestBufferSize = 100;

  // The process's instance, made by the first call.
  static std::shared_ptr<KxUrlStatistics> GetInstance();

  // Notes the transfer `key` as in progress; a key already in progress gets
  // the new URL.
  void Begin(void* key, const std::string& url);
  // Ends the transfer `key` (known or not) and records it. `values`: total
  // time, bytes and speed downloaded, bytes and speed uploaded; `reason`:
  // why it failed.
  void End(void* key, const std::string& url, KxUrl::ErrorCode code, long status, const std::vector<double>& values,
           const std::string& reason = std::string());
  // Counts one request for a resource that went to the network: the network
  // resource proxy notes each it takes into a transfer (once, however often
  // it is asked while it waits), the imagery provider each of its metadata
  // requests.
  void NoteResourceRequest();

  // The ring, oldest record first.
  std::vector<TxRecord> RequestBuffer() const;
  // Transfers in progress.
  uint32_t Requests() const;
  // Transfers ended since the process started (the ring keeps the latest).
  uint32_t TransfersEnded() const;
  // Transfers begun since the process started, those still running included.
  uint32_t TransfersStarted() const;
  // Resource requests that went to the network since the process started,
  // each request counted, those that joined a transfer already on its way
  // included: never fewer than the transfers they needed.
  uint32_t ResourceRequests() const;
  // True when the ring holds at least one record that is no error.
  bool NetworkReachable() const;
  // Bytes downloaded and uploaded by the recorded transfers.
  uint64_t BytesTransferred() const;
  // Resizes the ring; when it holds more than `size` records, the oldest
  // `size` stay.
  void SetRequestBufferSize(unsigned int size);

 private:
  KxUrlStatistics() = default;

  mutable std::mutex m_mutex;
  std::map<void*, std::string> m_inProgress;
  uint64_t m_bytesTransferred = 0;
  std::deque<TxRecord> m_records;
  size_t m_capacity = kDefaultRequestBufferSize;
  uint32_t m_nextId = 1;
  uint32_t m_started = 0;
  uint32_t m_resourceRequests = 0;
};
