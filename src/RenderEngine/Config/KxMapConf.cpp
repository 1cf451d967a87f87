/*
 * Keeps configuration values under dotted keys in one sorted map guarded by a mutex. A JSON
 * document is parsed first and then merged into the map under the lock; the set and remove helpers
 * take no lock themselves, so their caller must hold it. An entry's kind is fixed when it is
 * created, and lookups compare it with the requested type before casting the untyped cell. Changes
 * made by documents are tracked in a flag that moves the document revision, while single settings
 * go to their own hook. Both hooks run with the lock held, so they must not call back into methods
 * that take it.
 */
#include "RenderEngine/Config/KxMapConf.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <set>
#include <sstream>
#include <utility>

#include "RenderEngine/Config/KxMapConfMerge.h"
#include "RenderEngine/Config/KxMapConfReport.h"
#include "RenderEngine/Config/KxMapJsonDocument.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_confTopic("KxMapConf");

namespace {

// Maps a value type to its kind tag. The general template has no definition, so an unsupported
// type fails to compile.
template <typename T>
struct KindOf;
template <>
struct KindOf<bool> {
  static constexpr KxMapConf::eKind value = KxMapConf::eKind_Bool;
};
template <>
struct KindOf<double> {
  static constexpr KxMapConf::eKind value = KxMapConf::eKind_Double;
};
template <>
struct KindOf<std::string> {
  static constexpr KxMapConf::eKind value = KxMapConf::eKind_String;
};
template <>
struct KindOf<KxMapGroupIconParams> {
  static constexpr KxMapConf::eKind value = KxMapConf::eKind_GroupIcon;
};

template <typename T>
typename KxMapConfHandleOf<T>::type MakeHandle(const std::shared_ptr<void>& cell) {
  // The cast is unchecked: the caller must have compared the entry's kind with T first, as Lookup
  // does.
  return KxMapConfHandle<T>(std::static_pointer_cast<KxMapConfCell<T>>(cell));
}
template <>
std::shared_ptr<KxMapGroupIconParams> MakeHandle<KxMapGroupIconParams>(const std::shared_ptr<void>& cell) {
  // A group icon has no cell around it. CreateParam stores the object's own pointer, so that
  // pointer is handed out directly.
  return std::static_pointer_cast<KxMapGroupIconParams>(cell);
}

template <typename T>
std::shared_ptr<KxMapConfCell<T>> CellOf(const KxMapConf::Entry& entry) {
  // Valid only for an entry whose kind matches T, and not for group icons, which are stored
  // without a cell.
  return std::static_pointer_cast<KxMapConfCell<T>>(entry.cell);
}

// Writes a value into its cell; whether it differs from the one held.
template <typename T>
bool Store(KxMapConfCell<T>& cell, const T& value) {
  if (cell.Get() == value) return false;
  cell.Set(value);
  return true;
}

// The index of an element key "K.<digits>" below `prefix` ("K."), or -1.
double ElementIndex(const std::string& key, const std::string& prefix) {
  // With prefix "a.", "a.12" gives 12, while "a.05", "a.12.x" and "a.count" give -1. The size test
  // guarantees at least one character after the prefix.
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* p = key.c_str() + prefix.size();
  if (*p == '0' && p[1] != '\0') return -1;  // element keys are canonical decimals
  // A double, so that a very long run of digits cannot overflow an integer; it is compared with a
  // count that is a double too.
  double index = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    index = index * 10 + (*p - '0');
  }
  return index;
}

// The two overloads let the walks below serve both a container of plain keys and the map of
// entries.
const std::string& EntryKey(const std::string& key) { return key; }
const std::string& EntryKey(const KxMapConf::KeyMap::value_type& entry) { return entry.first; }

// Calls `f` with each key of a sorted container that starts with `prefix`.
template <typename Sorted, typename F>
void ForEachKeyBelow(const Sorted& sorted, const std::string& prefix, F f) {
  // Keys sharing a prefix are adjacent in sorted order, so the walk starts at the first candidate
  // and stops at the first key that differs.
  for (auto it = sorted.lower_bound(prefix);
       it != sorted.end() && EntryKey(*it).compare(0, prefix.size(), prefix) == 0; ++it)
    f(EntryKey(*it));
}

// Whether a sorted container holds a key that starts with `prefix`.
template <typename Sorted>
bool HasKeyBelow(const Sorted& sorted, const std::string& prefix) {
  // If the first key not less than the prefix does not start with it, no key does.
  const auto it = sorted.lower_bound(prefix);
  return it != sorted.end() && EntryKey(*it).compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

KxMapConf::KxMapConf(const char* text) {
  // A built-in document: trusted, and read as it always was.
  cJSON* root = text ? cJSON_Parse(text) : nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  // Null or unparsable text leaves the configuration empty. No schema or report is passed, unlike
  // for later documents.
  if (root) KxMapConfMerge(*this, nullptr, nullptr).Run(root);
  cJSON_Delete(root);
}

bool KxMapConf::ExtendFromJSON(const std::vector<char>& text, const std::string& document) {
  // Parsed before the lock is taken: readers need not wait for it.
  const KxMapJsonDocument parsed(text.data(), text.size(), DocumentName(document));
  if (!parsed.Root()) {
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::ExtendFromJSON: " << parsed.Fault() << "; nothing merged";
    return false;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  // Cleared so that the flag tells about this merge alone.
  m_mergeChanged = false;
  {
    // The inner scope destroys the report before the revision moves and the hook runs.
    KxMapConfReport report(DocumentName(document));
    KxMapConfMerge(*this, m_schema.get(), &report).Run(parsed.Root());
  }
  // A document that repeats the values already held leaves the revision as it was.
  if (m_mergeChanged) m_documentRevision.fetch_add(1, std::memory_order_acq_rel);
  // Runs for any document that parses, even when the merge changed no value.
  Changed();
  return true;
}

void KxMapConf::CheckDocumentsAgainst(const std::shared_ptr<const KxMapConfSchema>& schema) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Applies to documents merged from now on; what is already held is not checked again.
  m_schema = schema;
}

void KxMapConf::OnFirstChange(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Replaces a hook that has not run yet.
  m_onFirstChange = std::move(hook);
}

void KxMapConf::OnSetting(std::function<void(const std::string&, const Setting&)> hook) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onSetting = std::move(hook);
}

void KxMapConf::Changed() {
  if (!m_onFirstChange) return;
  // Moved out and cleared before the call, so an installed hook runs once. The explicit null is
  // needed because a moved-from function has an unspecified state.
  const std::function<void()> hook = std::move(m_onFirstChange);
  m_onFirstChange = nullptr;
  hook();
}

bool KxMapConf::IsJSONDocument(const std::vector<char>& text, const std::string& document) {
  // Parses and logs a fault but merges nothing, so the lock is not needed.
  const KxMapJsonDocument parsed(text.data(), text.size(), DocumentName(document));
  if (!parsed.Root()) KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::ExtendFromJSON: " << parsed.Fault();
  return parsed.Root() != nullptr;
}

std::string KxMapConf::DocumentName(const std::string& document) {
  return document.empty() ? std::string("the document") : document;
}

// Writes a document's value, creating the key if it is new. The result tells whether the value's
// kind was acceptable, not whether anything changed: unreadable text for a bool or a number keeps
// the old value and still returns true. The caller must hold the lock.
template <typename T>
bool KxMapSetOrCreateParam(KxMapConf& conf, const std::string& key, const T& value) {
  constexpr KxMapConf::eKind kind = KindOf<T>::value;
  auto it = conf.m_keys.find(key);
  if (it == conf.m_keys.end()) {
    // The first value decides the kind for later writes.
    conf.m_keys.emplace(key, KxMapConf::Entry{kind, std::make_shared<KxMapConfCell<T>>(value)});
    conf.m_mergeChanged = true;
    return true;
  }
  KxMapConf::Entry& entry = it->second;
  if (entry.kind == kind) {
    // Store must stand left of the "||". On the right it would be skipped once the flag is set,
    // and the value would not be written.
    conf.m_mergeChanged = Store(*CellOf<T>(entry), value) || conf.m_mergeChanged;
    return true;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    // A document may give a bool or a number as text; it cannot change the kind.
    if (entry.kind == KxMapConf::eKind_Bool) {
      // "1" sets true; "yes" is not understood and leaves the value alone.
      if (auto b = KxMapBoolFromString(value)) {
        conf.m_mergeChanged = Store(*CellOf<bool>(entry), *b) || conf.m_mergeChanged;
      }
      return true;
    }
    if (entry.kind == KxMapConf::eKind_Double) {
      if (auto d = KxMapDoubleFromString(value)) {
        conf.m_mergeChanged = Store(*CellOf<double>(entry), *d) || conf.m_mergeChanged;
      }
      return true;
    }
    KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::SetOrCreateParam(\"" << key << "\"): attempt to set a: "
                                          << KxMapConf::KindName(entry.kind) << " from: \"" << value << "\"";
    return false;
  } else {
    // There is no conversion from a bool or number to another kind, so a number meant for a string
    // entry is refused.
    KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendParse(\"" << key << "\"): expected type: "
                                          << KxMapConf::KindName(kind)
                                          << ", found: " << KxMapConf::KindName(entry.kind);
    return false;
  }
}

// The template is defined in this source file, so the types other files may use have to be
// instantiated here.
template bool KxMapSetOrCreateParam<bool>(KxMapConf&, const std::string&, const bool&);
template bool KxMapSetOrCreateParam<double>(KxMapConf&, const std::string&, const double&);
template bool KxMapSetOrCreateParam<std::string>(KxMapConf&, const std::string&, const std::string&);

void KxMapConf::KxMapRemoveParam(const std::string& key) {
  // The erase comes first so that it is carried out even if the flag is already set.
  m_mergeChanged = m_keys.erase(key) != 0 || m_mergeChanged;
}

void KxMapConf::KxMapRemoveArrayParam(const std::string& key) {
  const std::string countKey = KxMapValueCountAddress(key);
  // The variant without a lock is needed because the caller already holds the mutex, which is not
  // recursive. Without a numeric count nothing is removed.
  KxMapConfHandle<double> count = GetParamNoLock<double>(countKey);
  if (!count) return;
  // Erase the element entries below the key whose index is under the count.
  // The walk goes over the entries that exist, so a planted count costs
  // nothing; keys below an element (K.0.x, K.0.count) stay, as they always did.
  const double n = *count;
  const std::string prefix = key + ".";
  for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    // With a count of 2, K.0 and K.1 go while K.2 stays.
    const double i = ElementIndex(it->first, prefix);
    if (i >= 0 && i < n) {
      // Erasing invalidates the iterator, so the walk continues from the one returned.
      it = m_keys.erase(it);
    } else {
      ++it;
    }
  }
  // The count key is not a number below the prefix, so the walk has left it in place and it is
  // erased separately.
  m_keys.erase(countKey);
  m_mergeChanged = true;
}

// The shared search behind the getters; the caller must hold the lock. A missing key and a wrong
// kind both give an empty handle, and `found` tells them apart. Log reports both cases, LogOpt
// just the wrong kind, and Silent neither.
template <typename T>
typename KxMapConfHandleOf<T>::type KxMapConf::Lookup(const std::string& key, eLookupLog log, bool* found) const {
  auto it = m_keys.find(key);
  if (found) *found = it != m_keys.end();
  if (it == m_keys.end()) {
    if (log == eLookupLog::Log)
      KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::GetParam(\"" << key << "\"): not found";
    return {};
  }
  if (it->second.kind != KindOf<T>::value) {
    if (log != eLookupLog::Silent)
      KX_LOG(s_confTopic, LogLevel_Error)
          << (log == eLookupLog::LogOpt ? "KxMapConf::GetParamOpt(\"" : "KxMapConf::GetParam(\"") << key
          << "\"): expected type: " << KindName(KindOf<T>::value) << ", found: " << KindName(it->second.kind);
    return {};
  }
  return MakeHandle<T>(it->second.cell);
}

template <typename T>
typename KxMapConfHandleOf<T>::type KxMapConf::GetParam(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return Lookup<T>(key, eLookupLog::Log, nullptr);
}

template <typename T>
typename KxMapConfHandleOf<T>::type KxMapConf::GetParamNoLog(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return Lookup<T>(key, eLookupLog::Silent, nullptr);
}

template <typename T>
typename KxMapConfHandleOf<T>::type KxMapConf::GetParamNoLock(const std::string& key) const {
  return Lookup<T>(key, eLookupLog::Silent, nullptr);
}

// Has two levels of absence: nullopt when the key is missing, and an empty handle inside the
// optional when the key holds another kind. A caller has to test both before reading.
template <typename T>
std::optional<typename KxMapConfHandleOf<T>::type> KxMapConf::GetParamOpt(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  bool found = false;
  auto handle = Lookup<T>(key, eLookupLog::LogOpt, &found);
  if (!found) return std::nullopt;
  return handle;
}

// Changes an existing value of the same kind; it neither creates a key nor converts.
template <typename T>
bool KxMapConf::SetParam(const std::string& key, const T& value) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_keys.find(key);
  if (it == m_keys.end()) {
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::SetParam(\"" << key << "\"): no such parameter";
    return false;
  }
  if (it->second.kind != KindOf<T>::value) {
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::SetParam(\"" << key << "\"): expected type: "
                                        << KindName(KindOf<T>::value) << ", found: " << KindName(it->second.kind);
    return false;
  }
  // Does not touch the merge flag or the document revision, since a setting is not a document
  // change.
  CellOf<T>(it->second)->Set(value);
  if (m_onSetting) m_onSetting(key, Setting(value));
  return true;
}

bool KxMapConf::CreateParam(const std::string& key, const std::shared_ptr<KxMapGroupIconParams>& object) {
  std::lock_guard<std::mutex> lock(m_lock);
  // An existing key of any kind is refused, so a group icon cannot replace a value.
  if (m_keys.count(key)) {
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::CreateParam(\"" << key << "\"): parameter already exists";
    return false;
  }
  m_keys.emplace(key, Entry{eKind_GroupIcon, std::shared_ptr<void>(object)});
  return true;
}

size_t KxMapConf::Size() const {
  // Counts entries with values; empty objects are kept apart and not included.
  std::lock_guard<std::mutex> lock(m_lock);
  return m_keys.size();
}

std::vector<std::string> KxMapConf::Keys() const {
  std::lock_guard<std::mutex> lock(m_lock);
  // A copy taken under the lock, so the caller can walk it while the configuration changes.
  std::vector<std::string> keys;
  keys.reserve(m_keys.size());
  for (const auto& entry : m_keys) keys.push_back(entry.first);
  return keys;
}

std::vector<std::string> KxMapConf::ChildNames(const std::string& key) const {
  // An empty key lists the top-level names, which have no leading dot.
  const std::string prefix = key.empty() ? key : key + ".";
  // Many keys can share a child, and the set keeps it once: "a.b.c", "a.b.d" and "a.e" give "b"
  // and "e" for "a".
  std::set<std::string> names;
  const auto add = [&names, &prefix](const std::string& below) {
    const size_t end = below.find('.', prefix.size());
    names.insert(below.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size()));
  };
  std::lock_guard<std::mutex> lock(m_lock);
  ForEachKeyBelow(m_keys, prefix, add);
  ForEachKeyBelow(m_emptyObjects, prefix, add);
  return std::vector<std::string>(names.begin(), names.end());
}

bool KxMapConf::HoldsObject(const std::string& key) const {
  // The dot keeps "road" from matching "roads.x". A key that just holds a value is not an object
  // and gives false.
  const std::string prefix = key + ".";
  std::lock_guard<std::mutex> lock(m_lock);
  return m_emptyObjects.count(key) || HasKeyBelow(m_keys, prefix) || HasKeyBelow(m_emptyObjects, prefix);
}

Topic& KxMapConf::ConfigurationTopic() { return s_confTopic; }

const char* KxMapConf::KindName(eKind kind) {
  switch (kind) {
    case eKind_Bool: return "b";
    case eKind_Double: return "d";
    case eKind_String: return "Ss";
    case eKind_GroupIcon: return "20KxMapGroupIconParams";
  }
  // Reached for a number outside the enumeration.
  return "?";
}

// Instantiates the four getters for one type, since their bodies are visible in this source file
// alone.
#define KX_CONF_INSTANTIATE_VALUE(T)                                                                      \
  template KxMapConfHandleOf<T>::type KxMapConf::GetParam<T>(const std::string&) const;                   \
  template KxMapConfHandleOf<T>::type KxMapConf::GetParamNoLog<T>(const std::string&) const;              \
  template KxMapConfHandleOf<T>::type KxMapConf::GetParamNoLock<T>(const std::string&) const;             \
  template std::optional<KxMapConfHandleOf<T>::type> KxMapConf::GetParamOpt<T>(const std::string&) const;

KX_CONF_INSTANTIATE_VALUE(bool)
KX_CONF_INSTANTIATE_VALUE(double)
KX_CONF_INSTANTIATE_VALUE(std::string)
KX_CONF_INSTANTIATE_VALUE(KxMapGroupIconParams)
template bool KxMapConf::SetParam<bool>(const std::string&, const bool&);
// Settings exist for bool and double; a call with another type from elsewhere would not link.
template bool KxMapConf::SetParam<double>(const std::string&, const double&);

// True when the key exists with exactly this kind. The silent getter is used so that probing logs
// nothing, and kinds other than these three give false.
bool KxMapHasParam(const KxMapConf& conf, const std::string& key, KxMapConf::eKind kind) {
  switch (kind) {
    case KxMapConf::eKind_Bool:
      return static_cast<bool>(conf.GetParamNoLog<bool>(key));
    case KxMapConf::eKind_Double:
      return static_cast<bool>(conf.GetParamNoLog<double>(key));
    case KxMapConf::eKind_String:
      return static_cast<bool>(conf.GetParamNoLog<std::string>(key));
    default:
      return false;
  }
}

const char* KxMapKindText(KxMapConf::eKind kind) {
  switch (kind) {
    case KxMapConf::eKind_Bool:
      return "bool";
    case KxMapConf::eKind_Double:
      return "number";
    default:
      return "string";
  }
}

std::string KxMapAppendIndex(const std::string& key, int index) { return key + "." + std::to_string(index); }

// The count lies beside the elements: "a.w" has "a.w.count" next to "a.w.0".
std::string KxMapValueCountAddress(const std::string& key) { return key + ".count"; }

std::optional<bool> KxMapBoolFromString(const std::string& text) {
  // The match is exact and case-sensitive, so "True" or " true" gives no value.
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<double> KxMapDoubleFromString(const std::string& text) {
  std::istringstream in(text);
  // Makes the decimal separator a point whatever the global locale is.
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value)) return std::nullopt;
  // The number must reach the end of the text: "1.5px" and "1.5 " are refused, while leading
  // spaces are skipped by the extraction.
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return value;
}
