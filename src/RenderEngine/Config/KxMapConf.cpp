#include "RenderEngine/Config/KxMapConf.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <set>
#include <sstream>
#include <utility>

#include "RenderEngine/Config/KxMapConfSchema.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_confTopic("KxMapConf");

namespace {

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
  return KxMapConfHandle<T>(std::static_pointer_cast<KxMapConfCell<T>>(cell));
}
template <>
std::shared_ptr<KxMapGroupIconParams> MakeHandle<KxMapGroupIconParams>(const std::shared_ptr<void>& cell) {
  return std::static_pointer_cast<KxMapGroupIconParams>(cell);
}

template <typename T>
std::shared_ptr<KxMapConfCell<T>> CellOf(const KxMapConf::Entry& entry) {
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
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return -1;
  const char* p = key.c_str() + prefix.size();
  if (*p == '0' && p[1] != '\0') return -1;  // element keys are canonical decimals
  double index = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    index = index * 10 + (*p - '0');
  }
  return index;
}

const std::string& KeyOf(const std::string& key) { return key; }
const std::string& KeyOf(const KxMapConf::KeyMap::value_type& entry) { return entry.first; }

// Calls `f` with each key of a sorted container that starts with `prefix`.
template <typename Sorted, typename F>
void ForEachKeyBelow(const Sorted& sorted, const std::string& prefix, F f) {
  for (auto it = sorted.lower_bound(prefix);
       it != sorted.end() && KeyOf(*it).compare(0, prefix.size(), prefix) == 0; ++it)
    f(KeyOf(*it));
}

// Whether a sorted container holds a key that starts with `prefix`.
template <typename Sorted>
bool HasKeyBelow(const Sorted& sorted, const std::string& prefix) {
  const auto it = sorted.lower_bound(prefix);
  return it != sorted.end() && KeyOf(*it).compare(0, prefix.size(), prefix) == 0;
}

// "line L, column C (byte B)" of a byte offset into a text, from 1.
std::string PositionText(const char* text, size_t offset) {
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
         std::to_string(offset) + ")";
}

// The kind a text given where the schema wants a bool or a number is stored
// as, when it reads as one; the tree's own text conversions decide.
std::optional<KxMapConf::eKind> TextAs(const cJSON* node, unsigned forms) {
  if (!cJSON_IsString(node) || (forms & KxMapConfSchema::eForm_String)) return std::nullopt;
  if ((forms & KxMapConfSchema::eForm_Number) && KxMapDoubleFromString(node->valuestring))
    return KxMapConf::eKind_Double;
  if ((forms & KxMapConfSchema::eForm_Bool) && KxMapBoolFromString(node->valuestring)) return KxMapConf::eKind_Bool;
  return std::nullopt;
}

// The shape of a node in the schema's terms. A top-level object the host
// marks as a group icon is checked as the document's group icon.
std::string ShapeOf(const KxMapConfSchema& schema, const std::string& parentShape, const cJSON* node, int index) {
  if (!node->string) return index >= 0 ? KxMapConfSchema::Element(parentShape) : std::string();
  const std::string shape = schema.Member(parentShape, node->string);
  if (!parentShape.empty() || schema.SuperGroup().empty() || schema.Forms(shape) || !cJSON_IsObject(node))
    return shape;
  const cJSON* style = cJSON_GetObjectItemCaseSensitive(node, "style");
  const bool superGroup = cJSON_IsString(style) && std::strcmp(style->valuestring, "super_group_icon") == 0;
  return superGroup ? schema.SuperGroup() : shape;
}

// The document's tree, or null with an error giving the position of the
// fault. One value is read from the start; whatever follows it is ignored.
cJSON* ParseDocument(const char* text, size_t length) {
  const char* fault = text;
  cJSON* root = text && length ? cJSON_ParseWithLengthOpts(text, length, &fault, 0) : nullptr;
  if (!root) {
    const size_t offset = text && length && fault ? static_cast<size_t>(fault - text) : 0;
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::ExtendFromJSON: not a JSON document, fault at "
                                        << PositionText(text, offset) << "; nothing merged";
  }
  return root;
}

std::string KeyText(const std::string& key) { return key.empty() ? "the document's root" : "\"" + key + "\""; }

enum class eVerdict { Known, Unknown, Refused };

// A number merged where the engine's own setter holds the key to a range is
// held to it the same way, with one warning naming the key and the value.
double Held(const KxMapConfSchema& schema, const std::string& key, const std::string& shape, double value) {
  const std::optional<KxMapValueRange> range = schema.Range(shape);
  if (!range) return value;
  const double held = range->Clamp(value);
  if (held != value) {
    KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendFromJSON: " << KeyText(key) << " takes " << held
                                          << " for " << value << ", outside [" << range->Lower() << ", "
                                          << range->Upper() << "]";
  }
  return held;
}

// Whether a node may be merged under its key. A key the schema lacks is
// merged (its members unchecked) with one warning; a value of another form
// is refused with one warning naming both forms. A text that reads as the
// bool or number the schema wants sets stringAs to that kind.
eVerdict Check(const KxMapConfSchema& schema, const std::string& key, const std::string& shape, const cJSON* node,
               KxMapConf::eKind& stringAs) {
  const unsigned forms = schema.Forms(shape);
  if (forms == 0) {
    KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendFromJSON: " << KeyText(key)
                                          << " is not a key of the built-in document; merged as given";
    return eVerdict::Unknown;
  }
  if (const std::optional<KxMapConf::eKind> kind = TextAs(node, forms)) {
    stringAs = *kind;
    return eVerdict::Known;
  }
  // What the document gives instead, when it is not what the schema wants.
  std::string given;
  const unsigned form = KxMapConfSchema::FormOf(node);
  if (!(form & forms)) {
    given = KxMapConfSchema::FormsText(form);
  } else if (cJSON_IsArray(node)) {
    const unsigned elementForms = schema.Forms(KxMapConfSchema::Element(shape));
    for (const cJSON* element = node->child; element && elementForms && given.empty(); element = element->next) {
      const unsigned elementForm = KxMapConfSchema::FormOf(element);
      if (!elementForm || (elementForm & elementForms) || TextAs(element, elementForms)) continue;
      given = "an array holding " + KxMapConfSchema::FormsText(elementForm);
    }
  }
  if (given.empty()) return eVerdict::Known;
  KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendFromJSON: " << KeyText(key) << " is "
                                        << schema.Describe(shape) << " in the built-in document, not "
                                        << given << "; not merged";
  return eVerdict::Refused;
}

}  // namespace

KxMapConf::KxMapConf(const char* text) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (text) ExtendFromJSON(text, std::strlen(text));
}

bool KxMapConf::ExtendFromJSON(const std::vector<char>& text) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_mergeChanged = false;
  if (!ExtendFromJSON(text.data(), text.size())) return false;
  if (m_mergeChanged) m_documentRevision.fetch_add(1, std::memory_order_acq_rel);
  Changed();
  return true;
}

void KxMapConf::CheckDocumentsAgainst(const std::shared_ptr<const KxMapConfSchema>& schema) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_schema = schema;
}

void KxMapConf::OnFirstChange(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onFirstChange = std::move(hook);
}

void KxMapConf::OnSetting(std::function<void(const std::string&, const Setting&)> hook) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onSetting = std::move(hook);
}

void KxMapConf::Changed() {
  if (!m_onFirstChange) return;
  const std::function<void()> hook = std::move(m_onFirstChange);
  m_onFirstChange = nullptr;
  hook();
}

bool KxMapConf::IsJSONDocument(const std::vector<char>& text) {
  cJSON* root = ParseDocument(text.data(), text.size());
  cJSON_Delete(root);
  return root != nullptr;
}

bool KxMapConf::ExtendFromJSON(const char* text, size_t length) {
  cJSON* root = ParseDocument(text, length);
  if (!root) return false;
  const KxMapConfSchema* schema = m_schema.get();

  // Depth first in document order, with an explicit stack so that neither deep
  // documents nor long member lists or arrays grow the call stack.
  struct Frame {
    const cJSON* node;
    std::string parent;
    std::string parentShape;  // the parent's key in the schema's terms
    int index;                // position in the enclosing array, or -1 outside arrays
    bool checked;             // the schema knows the parent
  };
  std::vector<Frame> stack;
  stack.push_back({root, std::string(), std::string(), -1, schema != nullptr});
  while (!stack.empty()) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    const cJSON* node = frame.node;
    const std::string& parent = frame.parent;
    const int index = frame.index;

    if (!node) {
      // End of an element list: the array's element count.
      if (index >= 0) KxMapSetOrCreateParam<double>(*this, KxMapValueCountAddress(parent), index);
      continue;
    }

    std::string key;
    if (node->string) {
      key = parent.empty() ? std::string(node->string) : parent + "." + node->string;
    } else if (index >= 0) {
      // An array replaces a single value of the same key.
      if (index == 0) KxMapRemoveParam(parent);
      key = KxMapAppendIndex(parent, index);
    } else if (!parent.empty()) {
      KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendParse: empty node name at: " << parent;
    }

    // The sibling goes on the stack first so that this node's children are
    // merged before it.
    stack.push_back({node->next, parent, frame.parentShape, index >= 0 ? index + 1 : -1, frame.checked});

    // A number too large for a double (1e999) reads as infinite: no
    // setting takes one.
    if (cJSON_IsNumber(node) && !std::isfinite(node->valuedouble)) {
      KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendFromJSON: " << KeyText(key)
                                            << " is not a finite number; not merged";
      continue;
    }

    std::string shape;
    bool checked = frame.checked && !cJSON_IsNull(node);
    eKind stringAs = eKind_String;
    if (checked) {
      shape = ShapeOf(*schema, frame.parentShape, node, index);
      const eVerdict verdict = Check(*schema, key, shape, node, stringAs);
      if (verdict == eVerdict::Refused) continue;
      checked = verdict == eVerdict::Known;
    }

    const bool scalar = cJSON_IsBool(node) || cJSON_IsNumber(node) || cJSON_IsString(node);
    if (node->string) {
      if (cJSON_IsObject(node) && !node->child) {
        m_mergeChanged = m_emptyObjects.insert(key).second || m_mergeChanged;
      } else if (!cJSON_IsObject(node)) {
        // A value replaces the empty object.
        m_mergeChanged = m_emptyObjects.erase(key) != 0 || m_mergeChanged;
      }
    }
    if (cJSON_IsBool(node)) {
      KxMapSetOrCreateParam<bool>(*this, key, cJSON_IsTrue(node) != 0);
    } else if (cJSON_IsNumber(node)) {
      const double value = checked ? Held(*schema, key, shape, node->valuedouble) : node->valuedouble;
      KxMapSetOrCreateParam<double>(*this, key, value);
    } else if (cJSON_IsString(node)) {
      const std::string value(node->valuestring);
      if (stringAs == eKind_Bool) {
        KxMapSetOrCreateParam<bool>(*this, key, *KxMapBoolFromString(value));
      } else if (stringAs == eKind_Double) {
        KxMapSetOrCreateParam<double>(*this, key, Held(*schema, key, shape, *KxMapDoubleFromString(value)));
      } else {
        KxMapSetOrCreateParam<std::string>(*this, key, value);
      }
    } else if (cJSON_IsArray(node)) {
      const bool elementsChecked = checked && schema->Forms(KxMapConfSchema::Element(shape)) != 0;
      stack.push_back({node->child, key, shape, 0, elementsChecked});
    } else if (cJSON_IsObject(node)) {
      stack.push_back({node->child, key, shape, -1, checked});
    }
    // A single value replaces an array of the same key.
    if (scalar && index < 0) KxMapRemoveArrayParam(key);
  }
  cJSON_Delete(root);
  return true;
}

template <typename T>
bool KxMapSetOrCreateParam(KxMapConf& conf, const std::string& key, const T& value) {
  constexpr KxMapConf::eKind kind = KindOf<T>::value;
  auto it = conf.m_keys.find(key);
  if (it == conf.m_keys.end()) {
    conf.m_keys.emplace(key, KxMapConf::Entry{kind, std::make_shared<KxMapConfCell<T>>(value)});
    conf.m_mergeChanged = true;
    return true;
  }
  KxMapConf::Entry& entry = it->second;
  if (entry.kind == kind) {
    conf.m_mergeChanged = Store(*CellOf<T>(entry), value) || conf.m_mergeChanged;
    return true;
  }
  if constexpr (std::is_same_v<T, std::string>) {
    // A document may give a bool or a number as text; it cannot change the kind.
    if (entry.kind == KxMapConf::eKind_Bool) {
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
    KX_LOG(s_confTopic, LogLevel_Warning) << "KxMapConf::ExtendParse(\"" << key << "\"): expected type: "
                                          << KxMapConf::KindName(kind)
                                          << ", found: " << KxMapConf::KindName(entry.kind);
    return false;
  }
}

template bool KxMapSetOrCreateParam<bool>(KxMapConf&, const std::string&, const bool&);
template bool KxMapSetOrCreateParam<double>(KxMapConf&, const std::string&, const double&);
template bool KxMapSetOrCreateParam<std::string>(KxMapConf&, const std::string&, const std::string&);

void KxMapConf::KxMapRemoveParam(const std::string& key) {
  m_mergeChanged = m_keys.erase(key) != 0 || m_mergeChanged;
}

void KxMapConf::KxMapRemoveArrayParam(const std::string& key) {
  const std::string countKey = KxMapValueCountAddress(key);
  KxMapConfHandle<double> count = GetParamNoLock<double>(countKey);
  if (!count) return;
  // Erase the element entries below the key whose index is under the count.
  // The walk goes over the entries that exist, so a planted count costs
  // nothing; keys below an element (K.0.x, K.0.count) stay, as they always did.
  const double n = *count;
  const std::string prefix = key + ".";
  for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
    const double i = ElementIndex(it->first, prefix);
    if (i >= 0 && i < n) {
      it = m_keys.erase(it);
    } else {
      ++it;
    }
  }
  m_keys.erase(countKey);
  m_mergeChanged = true;
}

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

template <typename T>
std::optional<typename KxMapConfHandleOf<T>::type> KxMapConf::GetParamOpt(const std::string& key) const {
  std::lock_guard<std::mutex> lock(m_lock);
  bool found = false;
  auto handle = Lookup<T>(key, eLookupLog::LogOpt, &found);
  if (!found) return std::nullopt;
  return handle;
}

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
  CellOf<T>(it->second)->Set(value);
  if (m_onSetting) m_onSetting(key, Setting(value));
  return true;
}

bool KxMapConf::CreateParam(const std::string& key, const std::shared_ptr<KxMapGroupIconParams>& object) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_keys.count(key)) {
    KX_LOG(s_confTopic, LogLevel_Error) << "KxMapConf::CreateParam(\"" << key << "\"): parameter already exists";
    return false;
  }
  m_keys.emplace(key, Entry{eKind_GroupIcon, std::shared_ptr<void>(object)});
  return true;
}

size_t KxMapConf::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_keys.size();
}

std::vector<std::string> KxMapConf::Keys() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<std::string> keys;
  keys.reserve(m_keys.size());
  for (const auto& entry : m_keys) keys.push_back(entry.first);
  return keys;
}

std::vector<std::string> KxMapConf::ChildNames(const std::string& key) const {
  const std::string prefix = key.empty() ? key : key + ".";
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
  return "?";
}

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
template bool KxMapConf::SetParam<double>(const std::string&, const double&);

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

std::string KxMapValueCountAddress(const std::string& key) { return key + ".count"; }

std::optional<bool> KxMapBoolFromString(const std::string& text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::optional<double> KxMapDoubleFromString(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value)) return std::nullopt;
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  return value;
}
