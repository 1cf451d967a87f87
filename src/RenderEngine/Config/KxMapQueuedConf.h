#pragma once
// The engine configuration before the engine exists: a configuration tree plus
// a first-in, first-out queue of host documents (texts and file names) that
// engine creation applies once the data sources can read files.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"

class IKxMapResourceProxy;

class KxMapQueuedConf : public KxMapConf, public std::enable_shared_from_this<KxMapQueuedConf> {
 public:
  // Either a private copy of a JSON text or the resource name of a file.
  struct Entry {
    explicit Entry(const std::vector<char>& text);
    explicit Entry(const std::string& resourceName);

    std::shared_ptr<std::vector<char>> buffer;
    std::string name;
  };

  // Must be owned by a shared pointer from the start: requests made while
  // the queue drains hold shared references to it.
  explicit KxMapQueuedConf(const char* text);

  // False, queuing nothing, when the text is not JSON (an error gives the
  // position of the fault).
  bool QueueConfig(const std::vector<char>& text);
  void QueueConfig(const std::string& resourceName);

  // Applies every queued entry in order (texts at once, names through the
  // proxy) and empties the queue. Returns whether the last requested name was
  // delivered; true when no name was requested. A name that could leave the
  // resource directory is refused and counts as undelivered.
  bool ProcessQueue(const std::shared_ptr<IKxMapResourceProxy>& proxy);

  size_t QueueSize() const { return m_queue.size(); }

 private:
  // Queuing and draining run one after the other on the host's API calls,
  // before the engine exists, so the queue needs no lock of its own.
  std::deque<Entry> m_queue;
};
