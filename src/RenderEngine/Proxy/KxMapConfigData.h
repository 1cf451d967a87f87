#pragma once
// A request for one configuration file; on delivery its JSON text is handed
// to the views registered on the request and merged into the configuration
// the request is bound to.
#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class KxMapCanvas;
class KxMapConf;

class KxMapConfigData : public KxMapResourceData {
 public:
  explicit KxMapConfigData(const std::string& name);
  explicit KxMapConfigData(const char* name);
  KxMapConfigData(const std::string& name, const std::shared_ptr<KxMapConf>& configuration);
  KxMapConfigData(const char* name, const std::shared_ptr<KxMapConf>& configuration);

  // The view receives the text at its next frame.
  void AddCanvas(const std::shared_ptr<KxMapCanvas>& canvas);

  // On Complete, hands the delivered text to the views in the order they were
  // added and merges it into the configuration (when one is bound), naming
  // the file in what the merge reports; then completes the request for
  // every result, as failed when the bound configuration refused the text.
  void SetRequestResult(eKxMapRequestResult result) override;
  // Whether the delivered text was merged into the bound configuration.
  bool Merged() const { return m_merged; }

  // The resource path of a configuration file the host names: "config/" +
  // name. Empty, with a log line, when the name could leave the resource
  // directory or turn the file read into a network fetch (a ".." component
  // under either slash, a NUL, or "://"); relative subfolders are allowed.
  static std::string ResourceNameFor(const std::string& hostName);
  // Whether a resource name from the host stays a file of the resource
  // directory (no ".." component, NUL or URL); logs the refusal of one that
  // does not, calling it a `kind`. The one check of host-given names: the
  // file proxy applies it to every name it reads.
  static bool IsSafeResourceName(const std::string& resourceName, const char* kind = "configuration");

 private:
  std::deque<std::shared_ptr<KxMapCanvas>> m_canvases;
  const std::shared_ptr<KxMapConf> m_configuration;
  std::atomic<bool> m_merged{false};
};
