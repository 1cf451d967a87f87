/*
 * Holds host documents until engine creation, then applies them in the order they were queued:
 * texts directly, files through a synchronous request that carries a shared reference to this
 * configuration.
 */
#include "RenderEngine/Config/KxMapQueuedConf.h"

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"

KxMapQueuedConf::Entry::Entry(const std::vector<char>& text) : buffer(std::make_shared<std::vector<char>>(text)) {}

KxMapQueuedConf::Entry::Entry(const std::string& resourceName) : name(resourceName) {}

KxMapQueuedConf::KxMapQueuedConf(const char* text) : KxMapConf(text) {}

bool KxMapQueuedConf::QueueConfig(const std::vector<char>& text) {
  // Checked now, so that the host learns of a text that is no document when
  // it hands it over rather than at engine creation.
  if (!IsJSONDocument(text)) return false;
  m_queue.emplace_back(text);
  return true;
}

void KxMapQueuedConf::QueueConfig(const std::string& resourceName) { m_queue.emplace_back(resourceName); }

bool KxMapQueuedConf::ProcessQueue(const std::shared_ptr<IKxMapResourceProxy>& proxy) {
  bool result = true;
  while (!m_queue.empty()) {
    // Copied because pop_front destroys the element; the copy shares the text buffer, so no text
    // is duplicated.
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    if (entry.buffer) {
      ExtendFromJSON(*entry.buffer);
    }
    // A text entry has no name and ends here, leaving the result as it was.
    if (entry.name.empty()) {
      continue;
    }
    if (!KxMapConfigData::IsSafeResourceName(entry.name)) {
      result = false;
      continue;
    }
    if (proxy) {
      auto request = std::make_shared<KxMapConfigData>(entry.name, shared_from_this());
      // Overwrites earlier outcomes: a refused name followed by a delivered one gives true.
      result = proxy->RequestResourceSynchronously(request);
    }
  }
  return result;
}
