/*
 * Holds the host's configuration documents in arrival order and later merges them into this
 * configuration tree. Texts are validated on queuing and merged directly; named files are fetched
 * synchronously through the resource proxy, by a request that holds this object. A document that
 * fails is logged and skipped, so it does not stop those behind it.
 */
#include "RenderEngine/Proxy/KxMapQueuedConf.h"

#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();

// A set buffer is what marks an entry as a text, even an empty one; entries made from a name leave
// it null.
KxMapQueuedConf::Entry::Entry(const std::vector<char>& text) : buffer(std::make_shared<std::vector<char>>(text)) {}

KxMapQueuedConf::Entry::Entry(const std::string& resourceName) : name(resourceName) {}

KxMapQueuedConf::KxMapQueuedConf(const char* text) : KxMapConf(text) {}

namespace {

std::string TextName(unsigned number) { return "engine document " + std::to_string(number) + " (a text)"; }

const char* Why(eKxMapRequestResult result) {
  switch (result) {
    case eKxMapRequestResult_NotFound:
      return "not found";
    case eKxMapRequestResult_Pending:
      return "not delivered";
    // Also reached when the request reports success but its document was not merged.
    default:
      return "it could not be read, or is no document: see above";
  }
}

}  // namespace

bool KxMapQueuedConf::QueueConfig(const std::vector<char>& text) {
  // Checked now, so that the host learns of a text that is no document when
  // it hands it over rather than at engine creation.
  if (!IsJSONDocument(text, TextName(m_texts + 1))) return false;
  m_queue.emplace_back(text);
  // Counted only once accepted, so a rejected text's number goes to the next one.
  ++m_texts;
  return true;
}

void KxMapQueuedConf::QueueConfig(const std::string& resourceName) { m_queue.emplace_back(resourceName); }

bool KxMapQueuedConf::ProcessQueue(const std::shared_ptr<IKxMapResourceProxy>& proxy) {
  bool applied = true;
  unsigned texts = 0;
  while (!m_queue.empty()) {
    // Copied out before the pop, which destroys the queued element.
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    if (entry.buffer) {
      // Checked when queued, so it merges.
      ExtendFromJSON(*entry.buffer, TextName(++texts));
      continue;
    }
    // Stays null when the file was merged; any reason set below marks the entry as not applied.
    const char* why = nullptr;
    if (!KxMapConfigData::IsSafeResourceName(entry.name)) {
      why = "a name that leaves the resource directory";
    } else if (!proxy) {
      why = "no resource proxy to read it";
    } else {
      auto request = std::make_shared<KxMapConfigData>(entry.name, shared_from_this());
      // Delivery alone is not enough: a file can arrive and still not merge.
      if (!proxy->RequestResourceSynchronously(request) || !request->Merged()) why = Why(request->GetResult());
    }
    if (why) {
      KX_LOG(ConfigurationTopic(), LogLevel_Error) << "KxMapQueuedConf: the engine document " << entry.name
                                            << " is not applied (" << why << "); the others are";
      applied = false;
    }
  }
  return applied;
}
