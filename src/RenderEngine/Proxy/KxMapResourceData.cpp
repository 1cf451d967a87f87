/*
 * Holds what a resource request delivered and passes its completion from the delivering thread to
 * threads that poll or wait. The record, the result and the ready flag share one mutex; the name
 * is const and is read without it. The record must be set before the result, since a waiter woken
 * by the result may read the record at once.
 */
#include "RenderEngine/Proxy/KxMapResourceData.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "foundation/Log.h"
#include "url/MaskUrl.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_resourceTopic("KxMapResourceData");

KxMapResourceData::KxMapResourceData(const std::string& name) : m_resourceName(name) {
  KxMapStatistics::Instance()->LogResourceRequestCreated();
  if (m_resourceName.empty()) {
    KX_LOG(s_resourceTopic, LogLevel_Warning) << "KxMapResourceData: Resource requested with no name!\n";
  }
  assert(!m_resourceName.empty());
}

// A null pointer becomes the empty name, because building a std::string from null is undefined;
// the other constructor then warns and asserts.
KxMapResourceData::KxMapResourceData(const char* name) : KxMapResourceData(std::string(name ? name : "")) {}

KxMapResourceData::~KxMapResourceData() { KxMapStatistics::Instance()->LogResourceRequestDestroyed(); }

void KxMapResourceData::SetResource(const KxMapResource& resource) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_resource = resource;
}

KxMapResource KxMapResourceData::GetResource() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_resource;
}

void KxMapResourceData::SetRequestResult(eKxMapRequestResult result) {
  assert(result >= eKxMapRequestResult_Complete && result <= eKxMapRequestResult_NotFound);
  KxMapStatistics::Instance()->LogResourceRequestResult(result);
  // Names may be URLs that carry credentials or access keys.
  const std::string name =
      m_resourceName.empty() ? std::string("Unnamed resource completed") : Kx::Url::MaskUrl(m_resourceName);
  switch (result) {
    case eKxMapRequestResult_Fail:
      KX_LOG(s_resourceTopic, LogLevel_Warning) << "KxMapResourceData: " << name << ": Fail";
      break;
    case eKxMapRequestResult_NotFound:
      // "No such resource" is an answer: a tile past the data's edge.
      KX_LOG(s_resourceTopic, LogLevel_Info) << "KxMapResourceData: " << name << ": NotFound";
      break;
    case eKxMapRequestResult_Complete:
      KX_LOG(s_resourceTopic, LogLevel_Info) << "KxMapResourceData: " << name << ": Complete";
      break;
    default:
      break;
  }
  {
    // Result and flag change under one lock, so whoever sees ready also sees the result. Notifying
    // after the release keeps woken threads from blocking on the mutex.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
    m_ready = true;
  }
  m_condition.notify_all();
}

eKxMapRequestResult KxMapResourceData::GetResult() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_result;
}

bool KxMapResourceData::Ready() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ready;
}

eKxMapRequestResult KxMapResourceData::Wait(long milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // A negative time counts as zero, which turns the call into a plain check, as the predicate is
  // tested before sleeping.
  const auto timeout = std::chrono::milliseconds(std::max(milliseconds, 0L));
  if (!m_condition.wait_for(lock, timeout, [this] { return m_ready; })) {
    // This Fail is returned but not stored; a later completion still sets m_result, and Ready()
    // tells a timeout from a delivered failure.
    return eKxMapRequestResult_Fail;
  }
  return m_result;
}
