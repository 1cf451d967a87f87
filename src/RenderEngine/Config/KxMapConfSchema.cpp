/*
 * Learns from a built-in JSON document which keys exist and what each may hold, and answers
 * questions about keys by their shape. The constructor walks the parsed document once and records,
 * per shape, the forms seen and whether the values are colours; rules given by hand add what the
 * document cannot show, such as ranges and allowed words. A caller turns a key into a shape with
 * Member and Element, then asks Forms, Range, Unusable or ListOf about it, and Describe for the
 * wording of a message. View and Engine each build one schema on first use and share it from then
 * on; the query methods are const and change nothing in it.
 */
#include "RenderEngine/Config/KxMapConfSchema.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

// The empty part is ruled out first because all_of is true for an empty range, which would make
// the middle of "a..b" an index. The lambda takes an unsigned char since isdigit is undefined for
// negative values.
bool IsIndex(const std::string& part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Objects and arrays are left out: these are the forms that may stand either alone or as the
// entries of a list, so they are what the constructor swaps between a key and its elements.
const unsigned kScalarForms =
    KxMapConfSchema::eForm_Bool | KxMapConfSchema::eForm_Number | KxMapConfSchema::eForm_String;

// The shape without the array indices it ends in.
std::string FieldOf(std::string shape) {
  while (shape.size() >= 2 && shape.compare(shape.size() - 2, 2, ".#") == 0) shape.resize(shape.size() - 2);
  // "edge.*.width1.#" gives "edge.*.width1", and indices of nested arrays go too: "a.#.#" gives
  // "a". An index in the middle of the shape stays.
  return shape;
}

// "#" and hexadecimal digits: how the built-in documents write colours.
bool IsHexColour(const char* text) { return text[0] == '#' && KxMapColor::Read(text); }

// The rule of a map for a shape: by the shape without its array indices,
// else by the field's name.
template <typename Map>
const typename Map::mapped_type* RuleFor(const Map& rules, const std::string& shape) {
  // With the indices gone, a list and its elements share one rule: "edge.*.width1" and
  // "edge.*.width1.#" both find the one stored under "width1".
  const std::string field = FieldOf(shape);
  auto it = rules.find(field);
  // The full shape is tried first, so a rule for one key overrides a rule for the field's name.
  // Without a dot rfind returns npos, and npos + 1 wraps to 0, so a top-level key is simply looked
  // up again whole.
  if (it == rules.end()) it = rules.find(field.substr(field.rfind('.') + 1));
  // The pointer leads into the map passed in and holds as long as that entry does; null means that
  // no rule applies.
  return it == rules.end() ? nullptr : &it->second;
}

// A stream writes 1000 as "1000", where std::to_string would write "1000.000000".
std::string NumberText(double number) {
  std::ostringstream text;
  text << number;
  return text.str();
}

}  // namespace

// Copies the rules, then fills the forms and colours from the document. The initialisers have to
// fill m_hostNamed and m_oneValueLists before the body runs, since the walk consults both,
// directly and through Member.
KxMapConfSchema::KxMapConfSchema(const char* document, const Rules& rules)
    : m_hostNamed(rules.hostNamedSections.begin(), rules.hostNamedSections.end()),
      m_oneValueLists(rules.oneValueLists.begin(), rules.oneValueLists.end()),
      m_limits(rules.limits),
      m_choices(rules.choices),
      m_references(rules.references) {
  // Each range is stored under the key and under its elements' shape, because Range looks up the
  // exact shape and, unlike RuleFor, strips no index. emplace keeps an entry that is already
  // there, so the first range for a shape wins.
  for (const auto& range : rules.ranges) {
    m_ranges.emplace(range.first, range.second);
    m_ranges.emplace(Element(range.first), range.second);
  }
  cJSON* root = cJSON_Parse(document);
  // A document that does not parse leaves a schema without forms: Forms then returns 0 for every
  // key and SuperGroup stays empty. There is no tree to free here.
  if (!root) return;
  // The built-in documents are shallow and trusted: a recursive walk.
  struct Walk {
    // A struct local to a member function has that function's access, which is how Visit reaches
    // the private Add and the sets.
    KxMapConfSchema& schema;
    // Records one node and then its children. `styled` is true for what lies below a host-named
    // section, where a field may be one value or a per-zoom list; it passes down through nested
    // objects but not into the elements of an array.
    void Visit(const cJSON* node, const std::string& shape, bool styled) {
      const unsigned form = FormOf(node);
      // Forms are added up and not replaced, so all styles of a group feed the same shapes: a
      // field found in one style of "edge" is known for every style. This has to come before the
      // children are visited, because Member asks Forms whether the parent is an array.
      schema.Add(shape, form);
      // One "#" colour in any style marks the field as a colour for the whole group: "#ffddddff"
      // in the default polygon style marks "polygon.*.color". A built-in value written as a colour
      // name would not mark it.
      if (cJSON_IsString(node) && IsHexColour(node->valuestring)) schema.m_colours.insert(FieldOf(shape));
      if (cJSON_IsObject(node)) {
        // The section itself may be unstyled while its members are styled: "edge" is visited with
        // false, "edge.*" and all fields below it with true.
        const bool childrenStyled = styled || schema.m_hostNamed.count(shape) != 0;
        for (const cJSON* child = node->child; child; child = child->next) {
          // Going through Member, and not joining the names here, gives the built-in keys the same
          // "*" and "#" treatment as the keys that are looked up later.
          Visit(child, schema.Member(shape, child->string), childrenStyled);
        }
      } else if (cJSON_IsArray(node)) {
        // Makes an array's length a known key of its own, for example "view.render_order.count",
        // although the document has no such member.
        schema.Add(shape + ".count", eForm_Number);
        for (const cJSON* element = node->child; element; element = element->next) {
          // Elements are visited before the array's own extra forms are worked out below, since
          // those are read from the elements' shape. An empty array therefore gains no
          // single-value form.
          Visit(element, Element(shape), false);
        }
        // A style's per-zoom list may be given as its one value.
        if (styled || schema.m_oneValueLists.count(shape))
          schema.Add(shape, schema.Forms(Element(shape)) & kScalarForms);
      } else if (styled && (form & kScalarForms)) {
        // ... and a style's single value as a per-zoom list.
        schema.Add(shape, eForm_Array);
        // The element takes over the form of the single value: the string "edge.*.color1" also
        // becomes an array of strings, which Describe words as "a string or an array of strings".
        schema.Add(Element(shape), form);
        schema.Add(shape + ".count", eForm_Number);
      }
    }
  };
  // The root has the empty shape and is recorded as an object like any other, so Forms of the
  // empty shape is not 0 for a parsed document.
  Walk{*this}.Visit(root, std::string(), false);
  // The shapes were copied into strings on the way, so nothing in the schema points into the tree
  // that is freed here.
  cJSON_Delete(root);
  // The group icon's key is kept only if the document really has an object there. When the rules
  // name none, the empty name is the root's shape; the test passes, and assigning the empty name
  // changes nothing.
  if (Forms(rules.superGroup) & eForm_Object) m_superGroup = rules.superGroup;
}

// The schemas are never destroyed: worker threads read configurations up to
// the process's end.
const std::shared_ptr<const KxMapConfSchema>& KxMapConfSchema::View() {
  // A static local is initialised once even when several threads arrive together, so the document
  // is parsed and walked on the first call only. The shared_ptr itself is allocated and left
  // alive, which keeps it out of the destruction of statics at exit.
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
    // This key is a single style at the top level and no host-named section, so its fields are
    // recorded without the one-value-or-list freedom that styles get.
    rules.superGroup = "traffic_annotation_group";
    // The ranges are taken from the parameter enum instead of being listed by hand, so a parameter
    // added before eParameterDouble_Count is covered without a change here. These are ranges that
    // numbers are held to; the limits further down make a number unusable instead.
    for (int i = 0; i < KxMapEngineEnums::eParameterDouble_Count; ++i) {
      const auto parameter = static_cast<KxMapEngineEnums::eParameterDouble>(i);
      rules.ranges.emplace(KxEnumToString::toJSONLocation(parameter), KxMapValueRange::Of(parameter));
    }
    // Strokes, bands and lines in pixels: a negative one draws nothing, a
    // huge one overflows the geometry.
    const KxMapValueRange widths(0.0, 1000.0);
    // Names without a dot hold wherever the field stands, so "border_width" also covers the one in
    // vehicle.range_rings. The line's width needs its full key: a rule named "width" alone would
    // apply to every field of that name.
    for (const char* width : {"width1", "width2", "traffic_width", "animation_traffic_width", "inner_width",
                              "outer_width", "border_width", "vehicle.adi_line.width"}) {
      rules.limits.emplace(width, widths);
    }
    // Text in pixels; a glyph is drawn at most as large as its atlas cell.
    rules.limits.emplace("font_size", KxMapValueRange(1.0, 512.0));
    // Held for each style that has the field and for the scale bar, as the rule is found by the
    // name alone.
    rules.limits.emplace("render_size", KxMapValueRange(1.0, 512.0));
    rules.limits.emplace("font_halo_size", KxMapValueRange(0.0, 64.0));
    // Full keys, so these limits hold for these five settings and for no other field that ends in
    // the same name.
    for (const char* zoom : {"view.default_zoom", "view.default_zoom_lower_bound", "view.default_zoom_upper_bound",
                             "view.traffic_flow_zoom_upper_bound", "view.traffic_incident_zoom_upper_bound"}) {
      rules.limits.emplace(zoom, KxMapValueRange::Zoom());
    }
    // The second value of an entry, where given, lets a word's first letter do; the words of such
    // an entry must then start with different letters, as "none", "wireframe" and "colormap" do.
    // The words are in lower case because the first letter is compared after lowering the host's
    // letter only.
    rules.choices = {
        {"show_in_map", {{"2d", "3d", "2d_and_3d"}}},
        {"animation_type", {{"fading", "resizing", "dropping"}}},
        {"text_alignment", {{"left", "center", "right"}}},
        {"scalebar.horizontal_alignment", {{"left", "center", "right"}}},
        {"scalebar.vertical_alignment", {{"bottom", "center", "top"}}},
        {"view.tile_filling.rendering",
         {{"coverage", "ideal", "zooming_coverage_otherwise_ideal", "overlay", "stencil"}, true}},
        {"view.terrain.render_textureless_terrain", {{"none", "wireframe", "colormap"}, true}},
    };
    // Edge and route styles use the same field names but draw from different lists, so a rule by
    // name alone could not tell them apart. The "*" is the style's name as Member writes it:
    // "edge.highway.draw_group1" is looked up as "edge.*.draw_group1".
    for (const char* stroke : {"draw_group1", "draw_group2"}) {
      rules.references.emplace(std::string("edge.*.") + stroke, "view.draw_grouping.edge_draw_groups");
      rules.references.emplace(std::string("route.*.") + stroke, "view.draw_grouping.route_draw_groups");
    }
    // The rules are copied by the constructor, so the local object may go once the schema is made.
    return std::make_shared<const KxMapConfSchema>(configs_default_view_json, rules);
  }());
  return *s_view;
}

const std::shared_ptr<const KxMapConfSchema>& KxMapConfSchema::Engine() {
  // Made and kept in the same way as the view's schema. The engine document gets no host-named
  // sections, so its keys are matched by their own names and a single value does not also pass as
  // a list.
  static const auto* const s_engine = new std::shared_ptr<const KxMapConfSchema>([] {
    Rules rules;
    // First letters are not enough here: "software" and "software_on_update" begin alike, so the
    // text has to be one of the words exactly.
    rules.choices = {{"mipmap", {{"hardware", "software", "software_on_update", "disable"}}}};
    return std::make_shared<const KxMapConfSchema>(configs_default_engine_json, rules);
  }());
  return *s_engine;
}

// Builds the shape one dotted part at a time, and each part is judged by the shape reached so far.
// Member of the root with "edge.highway.width1.3" goes through "edge", "edge.*" and
// "edge.*.width1" to "edge.*.width1.#". A name that is not in the document still gets a shape;
// Forms then returns 0 for it.
std::string KxMapConfSchema::Member(const std::string& parent, const std::string& name) const {
  std::string shape = parent;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type dot = name.find('.', start);
    const std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Tested before the index, so a style that the host names "7" becomes "*" as any other style
    // does. Only one part is replaced: in "edge.my.style" the "my" is the style's name and "style"
    // is taken as a field of it.
    if (m_hostNamed.count(shape)) {
      shape += ".*";
    } else if (IsIndex(part) && (Forms(shape) & eForm_Array)) {
      // Digits count as an index only below a key that may be an array. Below any other key they
      // stay an ordinary member name, and so does "count", which the constructor has recorded
      // under that name.
      shape = Element(shape);
    } else {
      // At the root the part stands alone, as shapes have no leading dot.
      shape = shape.empty() ? part : shape + "." + part;
    }
    if (dot == std::string::npos) return shape;
    start = dot + 1;
  }
}

// The array's own shape stays the prefix, which is what lets FieldOf get from an element back to
// its list.
std::string KxMapConfSchema::Element(const std::string& parent) { return parent + ".#"; }

// The bounds themselves are allowed: with the limits 0 to 1000, 1000 passes and -1 returns "a
// number from 0 to 1000". A NaN fails both comparisons and so is reported as unusable wherever a
// limit exists. Without a limit any number passes.
std::string KxMapConfSchema::Unusable(const std::string& shape, double number) const {
  const KxMapValueRange* limit = RuleFor(m_limits, shape);
  if (!limit || (number >= limit->Lower() && number <= limit->Upper())) return std::string();
  return "a number from " + NumberText(limit->Lower()) + " to " + NumberText(limit->Upper());
}

// Checks the text as a colour first and then against the allowed words; a field that is neither a
// colour nor bound to words takes any text. The returned wording names what was expected, not what
// was given.
std::string KxMapConfSchema::Unusable(const std::string& shape, const std::string& text) const {
  // An empty text is no colour given: a style's reader skips it.
  if (m_colours.count(FieldOf(shape)) && !text.empty() && !KxMapColor::Read(text)) {
    return "a colour: \"#\" and 8, 6, 4 or 3 hexadecimal digits (red, green, blue, and alpha where given), or a "
           "colour name of the table";
  }
  const Choice* choice = RuleFor(m_choices, shape);
  if (!choice) return std::string();
  // tolower is undefined for a negative value, which a plain char above 0x7F may be, hence the
  // cast.
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (const std::string& word : choice->words) {
    // Either the whole word matches, with its case, or, where the choice allows it, the first
    // letter alone decides: "W", "Wire" and "wxyz" all pass as "wireframe". An empty text has no
    // first letter and matches none of the words, so it is refused, although as a colour it would
    // pass.
    if (word == text || (choice->firstLetter && !text.empty() && lower(text[0]) == word[0])) return std::string();
  }
  std::string expected = "one of";
  // The first word follows "one of" with a blank and the others with a comma, which gives: one of
  // "left", "center", "right".
  for (const std::string& word : choice->words)
    expected += (word == choice->words.front() ? " \"" : ", \"") + word + "\"";
  return expected + (choice->firstLetter ? ", or a word of its first letter" : "");
}

// Tells which list applies but does not look into it: the entries belong to the configuration,
// which the schema does not hold, so the caller has to compare the text with them.
std::string KxMapConfSchema::ListOf(const std::string& shape) const {
  const std::string* list = RuleFor(m_references, shape);
  return list ? *list : std::string();
}

// An exact lookup without FieldOf or the field's name. It still works for the elements of a list
// because the constructor stored each range under the element's shape too.
std::optional<KxMapValueRange> KxMapConfSchema::Range(const std::string& shape) const {
  const auto it = m_ranges.find(shape);
  if (it == m_ranges.end()) return std::nullopt;
  return it->second;
}

// Uses find because operator[] would add the key being asked about, and could not be called on a
// const map.
unsigned KxMapConfSchema::Forms(const std::string& shape) const {
  auto it = m_forms.find(shape);
  return it == m_forms.end() ? 0 : it->second;
}

// Puts the array last so that its element types can follow it. With the forms number and array,
// and numbers as elements, the text grows from "a number" to "a number or an array" to "a number
// or an array of numbers". A shape the document lacks gives an empty text.
std::string KxMapConfSchema::Describe(const std::string& shape) const {
  const unsigned forms = Forms(shape);
  std::string text = FormsText(forms & ~unsigned(eForm_Array));
  if (forms & eForm_Array) {
    if (!text.empty()) text += " or ";
    text += "an array";
    // Objects and arrays as elements are left unnamed: a list of objects reads just "an array".
    const unsigned elements = Forms(Element(shape)) & kScalarForms;
    // In the order of the bits of eForm, since bit i picks plural[i]: 1 is bools, 2 numbers, 4
    // strings.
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

// Names are in the order of the bits of eForm, so a form added to the enum needs its name here and
// a higher bound in the loop. With bits 2 and 4 set the result is "a number or a string"; with
// none set it is empty.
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

// A JSON null matches none of the tests and gives 0, the same value Forms returns for a key that
// does not exist; a key that is null in the built-in document would therefore count as unknown.
unsigned KxMapConfSchema::FormOf(const cJSON* node) {
  if (cJSON_IsBool(node)) return eForm_Bool;
  if (cJSON_IsNumber(node)) return eForm_Number;
  if (cJSON_IsString(node)) return eForm_String;
  if (cJSON_IsObject(node)) return eForm_Object;
  if (cJSON_IsArray(node)) return eForm_Array;
  return 0;
}

// The first call for a shape creates its entry at 0 and later calls only add bits, so the order in
// which styles are visited does not change the result.
void KxMapConfSchema::Add(const std::string& shape, unsigned forms) { m_forms[shape] |= forms; }
