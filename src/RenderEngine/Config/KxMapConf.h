#pragma once
// The typed configuration tree: JSON documents merged into dotted keys, each
// holding a bool, a double, a string or a group icon parameter object.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConfSchema;
namespace Kx {
namespace Foundation {
class Topic;
}
}  // namespace Kx

class KxMapConf {
 public:
  enum eKind { eKind_Bool, eKind_Double, eKind_String, eKind_GroupIcon };

  struct Entry {
    eKind kind;
    std::shared_ptr<void> cell;
  };
  using KeyMap = std::map<std::string, Entry>;

  explicit KxMapConf(const char* text);
  virtual ~KxMapConf() = default;
  KxMapConf(const KxMapConf&) = delete;
  KxMapConf& operator=(const KxMapConf&) = delete;

  // Merges a host's document into the tree under the tree lock. A buffer
  // need not end with a NUL; no byte past its end is read. `document` names
  // it in every message (its file, or how it was handed over). False, with
  // an error naming the document and the place of the fault, when it is not
  // exactly one JSON object of at most KxMapJsonDocument::kMaxBytes: then
  // nothing is merged. Otherwise what cannot be used is refused, each with a
  // warning naming the document and the key (KxMapConfMerge).
  bool ExtendFromJSON(const std::vector<char>& text, const std::string& document = std::string());
  // Whether the text is a document ExtendFromJSON would merge; false with
  // the same error when it is not.
  static bool IsJSONDocument(const std::vector<char>& text, const std::string& document = std::string());

  // Checks every later merge against the shape of the document the tree was
  // made from; the makers of host-facing configurations set it.
  void CheckDocumentsAgainst(const std::shared_ptr<const KxMapConfSchema>& schema);

  // How many merges since the tree was made changed what it holds: a
  // value, a key made or removed, a style defined. A holder of values
  // derived from the documents (cached styles, built tiles) compares it
  // with the count it derived them at. SetParam does not count: run-time
  // settings are read live.
  uint64_t DocumentRevision() const { return m_documentRevision.load(std::memory_order_acquire); }

  // Runs `hook` once, at the tree's first change after this call: a merge
  // that took. It runs under the tree lock, so it must not use the tree.
  void OnFirstChange(std::function<void()> hook);
  // A view's setting at run time (a SetParam), which changes a value but
  // not the documents the tree was made of.
  using Setting = std::variant<bool, double>;
  // Runs `hook` at every SetParam that took, with its key and value; under
  // the tree lock, so it must not use the tree.
  void OnSetting(std::function<void(const std::string&, const Setting&)> hook);

  template <typename T>
  typename KxMapConfHandleOf<T>::type GetParam(const std::string& key) const;
  template <typename T>
  typename KxMapConfHandleOf<T>::type GetParamNoLog(const std::string& key) const;
  template <typename T>
  typename KxMapConfHandleOf<T>::type GetParamNoLock(const std::string& key) const;
  template <typename T>
  std::optional<typename KxMapConfHandleOf<T>::type> GetParamOpt(const std::string& key) const;

  template <typename T>
  bool SetParam(const std::string& key, const T& value);

  bool CreateParam(const std::string& key, const std::shared_ptr<KxMapGroupIconParams>& object);

  // The merge's own steps; called only while the merge holds the tree lock.
  void KxMapRemoveParam(const std::string& key);
  void KxMapRemoveArrayParam(const std::string& key);
  template <typename T>
  friend bool KxMapSetOrCreateParam(KxMapConf& conf, const std::string& key, const T& value);

  // Number of entries (for diagnostics and tests).
  size_t Size() const;
  // Every key in order (for diagnostics and tests).
  std::vector<std::string> Keys() const;
  // The names one level below `key`, in order, each once: "route_arrows"
  // gives the arrow styles, "" the top-level groups. Empty when no key lies
  // below it. An empty object a document defines is a name too.
  std::vector<std::string> ChildNames(const std::string& key) const;
  // Whether a document defined `key` as an object: one with keys below it,
  // or an empty one ("quiet": {}, a style taking every value from its
  // group's defaults).
  bool HoldsObject(const std::string& key) const;

  static Kx::Foundation::Topic& ConfigurationTopic();
  static const char* KindName(eKind kind);

 private:
  enum class eLookupLog { Log, LogOpt, Silent };
  template <typename T>
  typename KxMapConfHandleOf<T>::type Lookup(const std::string& key, eLookupLog log, bool* found) const;
  friend class KxMapConfMerge;
  // "the document" for a document handed over without a name.
  static std::string DocumentName(const std::string& document);
  // Runs and drops the first-change hook; under the tree lock.
  void Changed();

  KeyMap m_keys;
  // The named members documents gave as empty objects: they leave no key in
  // m_keys, yet a style so defined exists.
  std::set<std::string> m_emptyObjects;
  std::shared_ptr<const KxMapConfSchema> m_schema;
  std::function<void()> m_onFirstChange;
  std::function<void(const std::string&, const Setting&)> m_onSetting;
  // Whether the merge under way changed the tree; under the tree lock.
  bool m_mergeChanged = false;
  std::atomic<uint64_t> m_documentRevision{0};
  mutable std::mutex m_lock;
};

template <typename T>
bool KxMapSetOrCreateParam(KxMapConf& conf, const std::string& key, const T& value);

// A value a component cannot work without: its key and kind.
struct KxMapRequiredKey {
  const char* key;
  KxMapConf::eKind kind;
};
// Whether the configuration holds the key with that kind; logs nothing.
bool KxMapHasParam(const KxMapConf& conf, const std::string& key, KxMapConf::eKind kind);
// How a kind reads in messages to the host: "bool", "number", "string".
const char* KxMapKindText(KxMapConf::eKind kind);

std::string KxMapAppendIndex(const std::string& key, int index);
std::string KxMapValueCountAddress(const std::string& key);
std::optional<bool> KxMapBoolFromString(const std::string& text);
std::optional<double> KxMapDoubleFromString(const std::string& text);
