// Seeds: one style of every style group of the built-in view document, as a
// host would send it back changed, and the merge's special shapes from the
// configuration tests (arrays replaced and removed, super groups, counts).
#include <cjson/cJSON.h>

#include <string>

#include "FuzzSeeds.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace {

// Takes the bytes without a terminating null, so the seed is exactly as long as the document.
Kx::Fuzz::Seed Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  std::vector<Kx::Fuzz::Seed> seeds;
  // If the parse fails, view is null, every lookup below gives null and only the handwritten seeds
  // remain.
  cJSON* view = cJSON_ParseWithLength(configs_default_view_json, configs_default_view_json_len);
  for (const char* group : {"polygon", "edge", "traffic", "route", "route_arrows", "vertical_labels",
                            "billboard_labels", "flat_labels", "annotations", "city_annotations",
                            "traffic_annotation", "poi_annotations", "landmark", "traffic_annotation_group"}) {
    const cJSON* styles = cJSON_GetObjectItemCaseSensitive(view, group);
    const cJSON* first = styles ? styles->child : nullptr;
    // A group that is absent or has no styles yields no seed.
    if (!first) continue;
    cJSON* document = cJSON_CreateObject();
    cJSON* wrapper = cJSON_AddObjectToObject(document, group);
    // The view still owns first, so a deep copy goes in; adding first itself would free it twice,
    // with document and again with view.
    cJSON_AddItemToObject(wrapper, first->string, cJSON_Duplicate(first, true));
    char* text = cJSON_PrintUnformatted(document);
    seeds.push_back(Text(std::string("style-") + group, text));
    // Text has already copied the characters into the seed.
    cJSON_free(text);
    cJSON_Delete(document);
  }
  cJSON_Delete(view);

  seeds.push_back(Text("arrays", R"({"edge":{"highway":{"width1":[9,8,7],"color1":"#01020304"}},"k":[{"m":1},[2]]})"));
  seeds.push_back(Text("array-removed", R"({"edge":{"highway":{"width1":3,"width2":[]}}})"));
  // Objects shaped like lists whose count disagrees with their elements: 2.9 beside three, -4
  // beside one and 1e300 beside one.
  seeds.push_back(Text("counts", R"({"route_arrows":{"short":{"outer_width":{"count":2.9,"0":1,"1":2,"2":3},)"
                                 R"("inner_width":{"count":-4,"0":1}},"huge":{"outer_width":{"count":1e300,"0":8}}}})"));
  // The super groups name a whole group, a single style and a path under view, which is no style
  // group.
  seeds.push_back(Text("super-groups", R"({"traffic_annotation":{"grouped":{"super_group":"traffic_annotation_group"},)"
                                       R"("badgroup":{"super_group":"annotations.default"},)"
                                       R"("leaf":{"super_group":"view.overlay_alpha"}}})"));
  // A number and a boolean as strings, a number with a leading space, and a null.
  seeds.push_back(Text("converted-values", R"({"landmark":{"tower":{"priority":"30","alpha":" 0.25"}},)"
                                           R"("polygon":{"water":{"textured":"true"}},"view":{"flag":null}})"));
  return seeds;
}

}  // namespace

VELMARA_FUZZ_SEEDS(config, MakeSeeds);
