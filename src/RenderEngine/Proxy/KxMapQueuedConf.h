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

  // False, queuing nothing, when the text is not a document the merge would
  // take (an error names it and the place of the fault).
  bool QueueConfig(const std::vector<char>& text);
  // A resource name, checked by the caller.
  void QueueConfig(const std::string& resourceName);

  // Applies every queued entry in order (texts at once, names through the
  // proxy) and empties the queue. A name whose file is not delivered or is
  // no document is not applied, with an error naming it; the other entries
  // are. Returns whether every entry was applied.
  bool ProcessQueue(const std::shared_ptr<IKxMapResourceProxy>& proxy);

  size_t QueueSize() const { return m_queue.size(); }

 private:
  // Queuing and draining run one after the other on the host's API calls,
  // before the engine exists, so the queue needs no lock of its own.
  std::deque<Entry> m_queue;
  // Texts queued so far: the messages name a text by its number.
  unsigned m_texts = 0;
};
