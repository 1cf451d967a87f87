#pragma once
// The cached source of one view's style parameter objects. Each object is
// built from the view configuration on its first request and copied out on
// every request after; the lists and handles it holds by shared pointer are
// shared with the copies. Builders on worker threads and renderers on the
// rendering thread ask it concurrently.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "RenderEngine/Config/KxMapFlatLabelParams.h"
#include "RenderEngine/Config/KxMapLandmarkParams.h"
#include "RenderEngine/Config/KxMapPolygonParams.h"
#include "RenderEngine/Config/KxMapTrafficParams.h"

class KxMapConf;

class KxMapStyleParamsFactory {
 public:
  explicit KxMapStyleParamsFactory(const std::shared_ptr<KxMapConf>& configuration);
  ~KxMapStyleParamsFactory();
  KxMapStyleParamsFactory(const KxMapStyleParamsFactory&) = delete;
  KxMapStyleParamsFactory& operator=(const KxMapStyleParamsFactory&) = delete;

  // Cached by style key alone: one object serves every level, and each copy
  // carries the level it was asked for.
  KxMapEdgeParams GetEdgeParams(const std::string& key, unsigned zoomLevel);
  // Cached by style key and zoom level.
  KxMapPolygonParams GetPolygonParams(const std::string& key, unsigned zoomLevel);
  KxMapAnnotationParams GetAnnotationParams(const std::string& key, unsigned zoomLevel);
  KxMapBillboardParams GetBillboardParams(const std::string& key, unsigned zoomLevel);
  KxMapFlatLabelParams GetFlatLabelParams(const std::string& key, unsigned zoomLevel);
  // Cached by style key; built at zoom level 0.
  KxMapTrafficParams GetTrafficParams(const std::string& key);
  KxMapArrowParams GetArrowParams(const std::string& key);
  KxMapLandmarkParams GetLandmarkParams(const std::string& key);

  // Drops every cached object but the traffic levels, so that later requests
  // read the configuration again. A document merged into the configuration
  // drops them all by itself, at the next request.
  void ResetFactory();

  // A host's look-up of a style by its key ("<section>.<name>"): whether the
  // view configuration holds that style, an empty one ("quiet": {})
  // included. The first look-up of a key it does not hold logs one Warning
  // from `caller`, naming the style, the section it was looked up in and
  // the styles that section has; later look-ups of that key are silent until
  // ResetFactory. Only the first kReportedUnknownStyles keys are reported
  // and kept; the next one logs that later ones go unreported.
  bool KnowsStyle(const std::string& key, const char* caller);
  static constexpr size_t kReportedUnknownStyles = 16;
  // How many unknown keys are kept as reported (for diagnostics and tests).
  size_t ReportedUnknownStyles() const;

 private:
  struct Caches;  // the caches and their lock, kept out of this header
  template <typename T, typename Build, typename OnHit>
  T Find(std::map<std::string, T> Caches::*member, const std::string& cacheKey, Build build, OnHit onHit);
  template <typename T, typename Build>
  T Find(std::map<std::string, T> Caches::*member, const std::string& cacheKey, Build build);

  std::unique_ptr<Caches> m_caches;
  std::shared_ptr<KxMapConf> m_config;
};

// Appends "|&L&|" and the zoom level in decimal: the cache key of a style at
// one level. Such keys live only in the caches, never in a configuration.
void AppendZoomLevel(std::string& key, unsigned zoomLevel);
