#pragma once
// Reads named resources as files: the name becomes a path through the host's
// file-name translator, and the file is read on a pool of its own, or on the
// caller's thread for a synchronous request. Every request that is read
// completes: Complete with the whole file, NotFound for a missing file or a
// refused name, Fail for an empty or unreadable one.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class IKxMapResourceData;

class KxFileResourceProxy {
 public:
  // Resource name -> file path; may be empty (names are paths then).
  // Called from several threads at once.
  using Translator = std::function<std::string(const std::string&)>;

  static std::shared_ptr<KxFileResourceProxy> Create(unsigned int threadCount, Translator translator);
  // Drops the queued reads (their requests are never completed) and waits
  // for the running ones.
  virtual ~KxFileResourceProxy();
  KxFileResourceProxy(const KxFileResourceProxy&) = delete;
  KxFileResourceProxy& operator=(const KxFileResourceProxy&) = delete;

  // Reads on the caller's thread; the request is completed on return. True
  // when it completed with Complete.
  virtual bool RequestResourceSynchronously(const std::shared_ptr<IKxMapResourceData>& data);
  // Reads on the pool; a higher priority runs first.
  virtual void RequestResource(const std::shared_ptr<IKxMapResourceData>& data, unsigned int priority);
  // Does nothing: a queued read always runs.
  virtual void CancelRequest(const std::shared_ptr<IKxMapResourceData>& data);

  // In dev mode a name is first looked up by its last path part alone.
  void SetDevMode(bool devMode);

  // The translated path of the request's name; see the class comment.
  std::string GetResourcePath(const std::shared_ptr<IKxMapResourceData>& data) const;
  bool ReadFile(const std::shared_ptr<IKxMapResourceData>& data);
  // The translator's answer when it gives a path other than `name`; `name`
  // itself without a translator.
  std::optional<std::string> Translate(const std::string& name) const;

 private:
  KxFileResourceProxy(unsigned int threadCount, Translator translator);

  class Pool;
  std::unique_ptr<Pool> m_pool;
  std::atomic<bool> m_devMode{false};
  const Translator m_translator;
};
