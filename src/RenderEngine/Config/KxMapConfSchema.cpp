#include "RenderEngine/Config/KxMapConfSchema.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>

#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

bool IsIndex(const std::string& part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
}

const unsigned kScalarForms =
    KxMapConfSchema::eForm_Bool | KxMapConfSchema::eForm_Number | KxMapConfSchema::eForm_String;

}  // namespace

KxMapConfSchema::KxMapConfSchema(const char* document, const Rules& rules)
    : m_hostNamed(rules.hostNamedSections.begin(), rules.hostNamedSections.end()),
      m_oneValueLists(rules.oneValueLists.begin(), rules.oneValueLists.end()) {
  for (const auto& range : rules.ranges) {
    m_ranges.emplace(range.first, range.second);
    m_ranges.emplace(Element(range.first), range.second);
  }
  cJSON* root = cJSON_Parse(document);
  if (!root) return;
  // The built-in documents are shallow and trusted: a recursive walk.
  struct Walk {
    KxMapConfSchema& schema;
    void Visit(const cJSON* node, const std::string& shape, bool styled) {
      const unsigned form = FormOf(node);
      schema.Add(shape, form);
      if (cJSON_IsObject(node)) {
        const bool childrenStyled = styled || schema.m_hostNamed.count(shape) != 0;
        for (const cJSON* child = node->child; child; child = child->next) {
          Visit(child, schema.Member(shape, child->string), childrenStyled);
        }
      } else if (cJSON_IsArray(node)) {
        schema.Add(shape + ".count", eForm_Number);
        for (const cJSON* element = node->child; element; element = element->next) {
          Visit(element, Element(shape), false);
        }
        // A style's per-zoom list may be given as its one value.
        if (styled || schema.m_oneValueLists.count(shape))
          schema.Add(shape, schema.Forms(Element(shape)) & kScalarForms);
      } else if (styled && (form & kScalarForms)) {
        // ... and a style's single value as a per-zoom list.
        schema.Add(shape, eForm_Array);
        schema.Add(Element(shape), form);
        schema.Add(shape + ".count", eForm_Number);
      }
    }
  };
  Walk{*this}.Visit(root, std::string(), false);
  cJSON_Delete(root);
  if (Forms(rules.superGroup) & eForm_Object) m_superGroup = rules.superGroup;
}

// The schemas are never destroyed: worker threads read configurations up to
// the process's end.
const std::shared_ptr<const KxMapConfSchema>& KxMapConfSchema::View() {
  static const auto* const s_view = new std::shared_ptr<const KxMapConfSchema>([] {
    Rules rules;
    // The style groups name their styles, which the tiles and the host
    // choose; the cull immunities name the groups the styles give.
    rules.hostNamedSections = {"polygon", "edge", "traffic", "route", "route_arrows", "vertical_labels",
                               "billboard_labels", "flat_labels", "annotations", "city_annotations",
                               "traffic_annotation", "poi_annotations", "landmark", "cull.coexists_by_default",
                               "cull.coexist"};
    // The camera takes one declination for every level.
    rules.oneValueLists = {"view.default_declination_3d"};
    rules.superGroup = "traffic_annotation_group";
    for (int i = 0; i < IKxMapEngine::eParameterDouble_Count; ++i) {
      const auto parameter = static_cast<IKxMapEngine::eParameterDouble>(i);
      rules.ranges.emplace(KxEnumToString::toJSONLocation(parameter), KxMapValueRange::Of(parameter));
    }
    return std::make_shared<const KxMapConfSchema>(configs_default_view_json, rules);
  }());
  return *s_view;
}

const std::shared_ptr<const KxMapConfSchema>& KxMapConfSchema::Engine() {
  static const auto* const s_engine = new std::shared_ptr<const KxMapConfSchema>(
      std::make_shared<const KxMapConfSchema>(configs_default_engine_json, Rules()));
  return *s_engine;
}

std::string KxMapConfSchema::Member(const std::string& parent, const std::string& name) const {
  std::string shape = parent;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type dot = name.find('.', start);
    const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (m_hostNamed.count(shape)) {
      shape += ".*";
    } else if (IsIndex(part) && (Forms(shape) & eForm_Array)) {
      shape = Element(shape);
    } else {
      shape = shape.empty() ? part : shape + "." + part;
    }
    if (dot == std::string::npos) return shape;
    start = dot + 1;
  }
}

std::string KxMapConfSchema::Element(const std::string& parent) { return parent + ".#"; }

std::optional<KxMapValueRange> KxMapConfSchema::Range(const std::string& shape) const {
  const auto it = m_ranges.find(shape);
  if (it == m_ranges.end()) return std::nullopt;
  return it->second;
}

unsigned KxMapConfSchema::Forms(const std::string& shape) const {
  auto it = m_forms.find(shape);
  return it == m_forms.end() ? 0 : it->second;
}

std::string KxMapConfSchema::Describe(const std::string& shape) const {
  const unsigned forms = Forms(shape);
  std::string text = FormsText(forms & ~unsigned(eForm_Array));
  if (forms & eForm_Array) {
    if (!text.empty()) text += " or ";
    text += "an array";
    const unsigned elements = Forms(Element(shape)) & kScalarForms;
    const char* const plural[] = {"bools", "numbers", "strings"};
    std::string of;
    for (unsigned i = 0; i < 3; ++i) {
      if (!(elements & (1u << i))) continue;
      of += of.empty() ? " of " : " or ";
      of += plural[i];
    }
    text += of;
  }
  return text;
}

std::string KxMapConfSchema::FormsText(unsigned forms) {
  const char* const names[] = {"a bool", "a number", "a string", "an object", "an array"};
  std::string text;
  for (unsigned i = 0; i < 5; ++i) {
    if (!(forms & (1u << i))) continue;
    if (!text.empty()) text += " or ";
    text += names[i];
  }
  return text;
}

unsigned KxMapConfSchema::FormOf(const cJSON* node) {
  if (cJSON_IsBool(node)) return eForm_Bool;
  if (cJSON_IsNumber(node)) return eForm_Number;
  if (cJSON_IsString(node)) return eForm_String;
  if (cJSON_IsObject(node)) return eForm_Object;
  if (cJSON_IsArray(node)) return eForm_Array;
  return 0;
}

void KxMapConfSchema::Add(const std::string& shape, unsigned forms) { m_forms[shape] |= forms; }
