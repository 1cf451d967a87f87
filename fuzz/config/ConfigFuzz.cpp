// A host's configuration document merged into the built-in view document as
// AddConfig merges it (checked against the built-in document's keys and
// types), then checked as view creation checks it, and the styles it touches read
// from the merged tree at several zoom levels, as the canvas, builders and
// renderers read them.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapConfSchema.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Topic.h"

namespace {

enum Reader : unsigned {
  kPolygon = 1 << 0,
  kEdge = 1 << 1,
  kTraffic = 1 << 2,
  kAnnotation = 1 << 3,
  kBillboard = 1 << 4,
  kFlatLabel = 1 << 5,
  kArrow = 1 << 6,
  kLandmark = 1 << 7,
};

// The readers of each style group of the view document.
const std::map<std::string, unsigned>& StyleGroups() {
  static const std::map<std::string, unsigned> s_groups = {
      {"polygon", kPolygon},
      {"edge", kEdge},
      {"route", kEdge},
      {"traffic", kTraffic},
      {"annotations", kAnnotation | kBillboard},
      {"city_annotations", kAnnotation | kBillboard},
      {"traffic_annotation", kAnnotation | kBillboard},
      {"poi_annotations", kAnnotation | kBillboard},
      {"traffic_annotation_group", kAnnotation},
      {"vertical_labels", kBillboard | kFlatLabel},
      {"billboard_labels", kBillboard},
      {"flat_labels", kFlatLabel},
      {"route_arrows", kArrow},
      {"landmark", kLandmark},
  };
  return s_groups;
}

// Levels past a list's end read its fallback; 0xFFFFFFFF is the level the
// builders pass to the per-level accessors.
const unsigned kZoomLevels[] = {0, 9, 30};
const unsigned kAccessorLevels[] = {0, 9, 30, 0xFFFFFFFFu};
// A document may name thousands of styles; a few show every reader.
const size_t kMaxStyles = 16;

// The style group a key lies in, or "".
std::string GroupOf(const std::string& key) {
  const std::string group = key.substr(0, key.find('.'));
  return StyleGroups().count(group) ? group : std::string();
}

// "group.style" of a key in a style group, or "".
std::string StyleOf(const std::string& key) {
  const size_t first = key.find('.');
  if (first == std::string::npos || GroupOf(key).empty()) return std::string();
  return key.substr(0, key.find('.', first + 1));
}

// "group.style.width1" or one of its elements, and so for width2.
bool IsWidth(const std::string& key) {
  const size_t field = key.find('.', key.find('.') + 1);
  return field != std::string::npos &&
         (key.compare(field, 8, ".width1.") == 0 || key.compare(field, 8, ".width2.") == 0 ||
          key.compare(field, std::string::npos, ".width1") == 0 || key.compare(field, std::string::npos, ".width2") == 0) &&
         key.compare(key.size() - 6, 6, ".count") != 0;
}

void Read(KxMapStyleParamsFactory& factory, const std::string& style, unsigned readers) {
  for (const unsigned zoom : kZoomLevels) {
    if (readers & kPolygon) {
      const KxMapPolygonParams p = factory.GetPolygonParams(style, zoom);
      for (const unsigned level : kAccessorLevels) {
        p.Textured(level);
        p.Texture1(level);
        p.TextureStretchFactor(level);
      }
    }
    if (readers & kEdge) {
      const KxMapEdgeParams e = factory.GetEdgeParams(style, zoom);
      for (const unsigned level : kAccessorLevels) {
        e.Color1(level);
        e.Width2(level);
        e.DrawGroup1(level);
        e.TrafficWidth(level);
        e.TextureWidth(level);
        e.AnimationTextureStretchFactor(level);
      }
    }
    if (readers & kAnnotation) factory.GetAnnotationParams(style, zoom);
    if (readers & kBillboard) factory.GetBillboardParams(style, zoom);
    if (readers & kFlatLabel) factory.GetFlatLabelParams(style, zoom);
  }
  if (readers & kTraffic) factory.GetTrafficParams(style);
  if (readers & kArrow) factory.GetArrowParams(style);
  if (readers & kLandmark) factory.GetLandmarkParams(style);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Missing keys are logged; a log line per read would drown the run.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  const std::vector<char> document(data, data + size);

  // The styles the document names, and the first style of every group it
  // touches as the merge left that group (a document may replace it whole).
  KxMapConf alone("{}");
  alone.ExtendFromJSON(document);
  std::set<std::string> styles;
  std::set<std::string> groups;
  for (const std::string& key : alone.Keys()) {
    const std::string style = StyleOf(key);
    if (!style.empty() && styles.size() < kMaxStyles) styles.insert(style);
    const std::string group = GroupOf(key);
    if (!group.empty()) groups.insert(group);
  }

  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  conf->CheckDocumentsAgainst(KxMapConfSchema::View());
  const size_t keys = conf->Size();
  // A refused document leaves nothing of it behind.
  if (!conf->ExtendFromJSON(document)) VELMARA_FUZZ_CHECK(conf->Size() == keys && conf->DocumentRevision() == 0);
  for (const std::string& key : conf->Keys()) {
    const std::string style = StyleOf(key);
    if (!style.empty() && groups.erase(GroupOf(key))) styles.insert(style);
    // The strokes' widths the document gave are within their range.
    if ((GroupOf(key) == "edge" || GroupOf(key) == "route") && IsWidth(key)) {
      const double width = conf->GetParamNoLog<double>(key).GetOr(0);
      VELMARA_FUZZ_CHECK(width >= 0 && width <= 1000);
    }
  }

  // Lists with planted counts and renamed layers are refused, not followed.
  KxMapCanvas::CheckConfiguration(*conf);

  KxMapStyleParamsFactory factory(conf);
  for (const std::string& style : styles) {
    Read(factory, style, StyleGroups().at(style.substr(0, style.find('.'))));
  }
  return 0;
}
