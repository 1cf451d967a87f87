#include "RenderEngine/Config/KxMapConfMerge.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RenderEngine/Config/KxMapConfReport.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapJsonDocument.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();

namespace {

using Report = KxMapConfReport;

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

// A scalar as a message shows it.
std::string Given(const cJSON* node) {
  if (cJSON_IsString(node)) return Report::Quoted(node->valuestring);
  if (cJSON_IsBool(node)) return cJSON_IsTrue(node) ? "true" : "false";
  std::ostringstream text;
  text << node->valuedouble;
  return text.str();
}

// How a refusal ends: the key keeps its value, or the array holding the
// element keeps its own.
std::string NotMerged(const std::string& arrayKey) {
  return arrayKey.empty() ? "; not merged" : "; the array " + Report::Key(arrayKey) + " is not merged";
}

}  // namespace

KxMapConfMerge::KxMapConfMerge(KxMapConf& conf, const KxMapConfSchema* schema, KxMapConfReport* report)
    : m_conf(conf), m_schema(schema), m_report(report) {}

void KxMapConfMerge::Run(const cJSON* root) {
  m_root = root;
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
  stack.push_back({root, std::string(), std::string(), -1, m_schema != nullptr});
  while (!stack.empty()) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    const cJSON* node = frame.node;
    const std::string& parent = frame.parent;
    const int index = frame.index;

    if (!node) {
      // End of an element list: the array's element count.
      if (index >= 0) KxMapSetOrCreateParam<double>(m_conf, KxMapValueCountAddress(parent), index);
      continue;
    }

    std::string key;
    if (node->string) {
      key = parent.empty() ? std::string(node->string) : parent + "." + node->string;
    } else if (index >= 0) {
      // An array replaces a single value of the same key.
      if (index == 0) m_conf.KxMapRemoveParam(parent);
      key = KxMapAppendIndex(parent, index);
    } else if (!parent.empty()) {
      KX_LOG(KxMapConf::ConfigurationTopic(), LogLevel_Warning)
          << "KxMapConf::ExtendParse: empty node name at: " << parent;
    }

    // The sibling goes on the stack first so that this node's children are
    // merged before it.
    stack.push_back({node->next, parent, frame.parentShape, index >= 0 ? index + 1 : -1, frame.checked});

    if (m_repeated.count(node)) continue;
    if (m_report ? !Usable(key, node) : cJSON_IsNull(node)) continue;

    std::string shape;
    bool checked = frame.checked;
    KxMapConf::eKind stringAs = KxMapConf::eKind_String;
    if (checked) {
      shape = ShapeOf(*m_schema, frame.parentShape, node, index);
      const eVerdict verdict = Check(key, shape, node, stringAs);
      if (verdict == eVerdict::Refused) continue;
      checked = verdict == eVerdict::Known;
    }

    const bool scalar = cJSON_IsBool(node) || cJSON_IsNumber(node) || cJSON_IsString(node);
    if (node->string) {
      if (cJSON_IsObject(node) && !node->child) {
        m_conf.m_mergeChanged = m_conf.m_emptyObjects.insert(key).second || m_conf.m_mergeChanged;
      } else if (!cJSON_IsObject(node)) {
        // A value replaces the empty object.
        m_conf.m_mergeChanged = m_conf.m_emptyObjects.erase(key) != 0 || m_conf.m_mergeChanged;
      }
    }
    if (cJSON_IsBool(node)) {
      KxMapSetOrCreateParam<bool>(m_conf, key, cJSON_IsTrue(node) != 0);
    } else if (cJSON_IsNumber(node)) {
      const double value = checked ? Held(key, shape, node->valuedouble) : node->valuedouble;
      KxMapSetOrCreateParam<double>(m_conf, key, value);
    } else if (cJSON_IsString(node)) {
      const std::string value(node->valuestring);
      if (stringAs == KxMapConf::eKind_Bool) {
        KxMapSetOrCreateParam<bool>(m_conf, key, *KxMapBoolFromString(value));
      } else if (stringAs == KxMapConf::eKind_Double) {
        KxMapSetOrCreateParam<double>(m_conf, key, Held(key, shape, *KxMapDoubleFromString(value)));
      } else {
        KxMapSetOrCreateParam<std::string>(m_conf, key, value);
      }
    } else if (cJSON_IsArray(node)) {
      const bool elementsChecked = checked && m_schema->Forms(KxMapConfSchema::Element(shape)) != 0;
      stack.push_back({node->child, key, shape, 0, elementsChecked});
    } else if (cJSON_IsObject(node)) {
      stack.push_back({node->child, key, shape, -1, checked});
    }
    // A single value replaces an array of the same key.
    if (scalar && index < 0) m_conf.KxMapRemoveArrayParam(key);
  }
}

bool KxMapConfMerge::Usable(const std::string& key, const cJSON* node) {
  // An array is merged whole or not at all: its elements are looked at first.
  const bool array = cJSON_IsArray(node);
  const cJSON* const first = array ? node->child : node;
  int index = 0;
  for (const cJSON* value = first; value; value = array ? value->next : nullptr, ++index) {
    const std::string valueKey = array ? KxMapAppendIndex(key, index) : key;
    const std::string notMerged = NotMerged(array ? key : std::string());
    if (cJSON_IsNull(value)) {
      m_report->Warn(Report::eFinding_Null, Report::Key(valueKey) + " is null" + notMerged);
      return false;
    }
    if (cJSON_IsString(value) && !KxMapJsonDocument::IsUtf8(value->valuestring)) {
      m_report->Warn(Report::eFinding_NotText,
                     Report::Key(valueKey) + " is not UTF-8 text: " + Report::Quoted(value->valuestring) + notMerged);
      return false;
    }
    // A number too large for a double (1e999) reads as infinite: no
    // setting takes one.
    if (cJSON_IsNumber(value) && !std::isfinite(value->valuedouble)) {
      m_report->Warn(Report::eFinding_Unusable, Report::Key(valueKey) + " is not a finite number" + notMerged);
      return false;
    }
  }
  if (cJSON_IsObject(node)) MarkRepeated(key, node);
  return true;
}

void KxMapConfMerge::MarkRepeated(const std::string& key, const cJSON* object) {
  // Of a name given twice the last stands, as the JSON readers people use
  // keep it: every earlier member of that name is passed over.
  std::unordered_map<std::string, const cJSON*> last;
  for (const cJSON* member = object->child; member; member = member->next) {
    if (!member->string) continue;
    if (!KxMapJsonDocument::IsUtf8(member->string)) {
      m_report->Warn(Report::eFinding_NotText, "a name in " + Report::Key(key) + " is not UTF-8: " +
                                                   Report::Quoted(member->string) + "; not merged");
      m_repeated.insert(member);
      continue;
    }
    const cJSON*& previous = last[member->string];
    if (previous) {
      m_report->Warn(Report::eFinding_Repeated, Report::Key(key.empty() ? std::string(member->string)
                                                                        : key + "." + member->string) +
                                                    " is given twice in one object; the last stands");
      m_repeated.insert(previous);
    }
    previous = member;
  }
}

KxMapConfMerge::eVerdict KxMapConfMerge::Check(const std::string& key, const std::string& shape, const cJSON* node,
                                               KxMapConf::eKind& stringAs) {
  const KxMapConfSchema& schema = *m_schema;
  const unsigned forms = schema.Forms(shape);
  if (forms == 0) {
    if (m_report)
      m_report->Warn(Report::eFinding_UnknownKey,
                     Report::Key(key) + " is not a key of the built-in document; merged as given");
    return eVerdict::Unknown;
  }
  // What the document gives instead, when it is not what the schema wants.
  std::string given;
  if (const std::optional<KxMapConf::eKind> kind = TextAs(node, forms)) {
    stringAs = *kind;
  } else if (!(KxMapConfSchema::FormOf(node) & forms)) {
    given = KxMapConfSchema::FormsText(KxMapConfSchema::FormOf(node));
  } else if (cJSON_IsArray(node)) {
    const unsigned elementForms = schema.Forms(KxMapConfSchema::Element(shape));
    for (const cJSON* element = node->child; element && elementForms && given.empty(); element = element->next) {
      const unsigned elementForm = KxMapConfSchema::FormOf(element);
      if (!elementForm || (elementForm & elementForms) || TextAs(element, elementForms)) continue;
      given = "an array holding " + KxMapConfSchema::FormsText(elementForm);
    }
  }
  if (!given.empty()) {
    if (m_report)
      m_report->Warn(Report::eFinding_OtherType, Report::Key(key) + " is " + schema.Describe(shape) +
                                                     " in the built-in document, not " + given + "; not merged");
    return eVerdict::Refused;
  }
  // A value of the right type may still be none its readers can use.
  const bool array = cJSON_IsArray(node);
  int index = 0;
  for (const cJSON* value = array ? node->child : node; value; value = array ? value->next : nullptr, ++index) {
    if (!cJSON_IsNumber(value) && !cJSON_IsString(value)) continue;
    const std::string expected = Unusable(array ? KxMapConfSchema::Element(shape) : shape, value);
    if (expected.empty()) continue;
    if (m_report)
      m_report->Warn(Report::eFinding_Unusable, Report::Key(array ? KxMapAppendIndex(key, index) : key) +
                                                    " cannot be " + Given(value) + ": it takes " + expected +
                                                    NotMerged(array ? key : std::string()));
    return eVerdict::Refused;
  }
  return eVerdict::Known;
}

std::string KxMapConfMerge::Unusable(const std::string& shape, const cJSON* node) {
  if (cJSON_IsNumber(node)) return m_schema->Unusable(shape, node->valuedouble);
  const std::string text(node->valuestring);
  const std::optional<KxMapConf::eKind> as = TextAs(node, m_schema->Forms(shape));
  if (as == KxMapConf::eKind_Double) return m_schema->Unusable(shape, *KxMapDoubleFromString(text));
  if (as) return std::string();
  std::string expected = m_schema->Unusable(shape, text);
  const std::string listKey = m_schema->ListOf(shape);
  if (!expected.empty() || listKey.empty()) return expected;
  const std::set<std::string>& entries = ListEntries(listKey);
  if (entries.count(text)) return std::string();
  expected = "an entry of " + Report::Key(listKey) + " (";
  for (const std::string& entry : entries) expected += (entry == *entries.begin() ? "" : ", ") + Report::Quoted(entry);
  return expected + ")";
}

const std::set<std::string>& KxMapConfMerge::ListEntries(const std::string& listKey) {
  const auto known = m_lists.find(listKey);
  if (known != m_lists.end()) return known->second;
  std::set<std::string>& entries = m_lists[listKey];
  const cJSON* node = m_root;
  for (size_t start = 0; node && start <= listKey.size();) {
    const size_t dot = std::min(listKey.find('.', start), listKey.size());
    node = cJSON_GetObjectItemCaseSensitive(node, listKey.substr(start, dot - start).c_str());
    start = dot + 1;
  }
  if (cJSON_IsArray(node)) {
    for (const cJSON* element = node->child; element; element = element->next) {
      if (cJSON_IsString(element)) entries.insert(element->valuestring);
    }
    return entries;
  }
  const KxMapConfHandle<double> count = m_conf.GetParamNoLock<double>(KxMapValueCountAddress(listKey));
  for (int i = 0; count && i < *count; ++i) {
    const KxMapConfHandle<std::string> entry = m_conf.GetParamNoLock<std::string>(KxMapAppendIndex(listKey, i));
    if (!entry) break;
    entries.insert(*entry);
  }
  return entries;
}

double KxMapConfMerge::Held(const std::string& key, const std::string& shape, double value) {
  const std::optional<KxMapValueRange> range = m_schema->Range(shape);
  if (!range) return value;
  const double held = range->Clamp(value);
  if (held != value && m_report) {
    std::ostringstream text;
    text << Report::Key(key) << " takes " << held << " for " << value << ", outside [" << range->Lower() << ", "
         << range->Upper() << "]";
    m_report->Warn(Report::eFinding_Held, text.str());
  }
  return held;
}
