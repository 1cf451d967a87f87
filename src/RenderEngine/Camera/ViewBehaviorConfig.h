#pragma once
// A view's tile-selection, label-rebuild and tile-filling settings: live
// handles to nine values of its view configuration, read directly by the
// viewing algorithm and the renderers, so a changed value applies at its next
// read. A key the configuration lacks, or holds with another type, is logged
// once at construction and reads its built-in value.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;

class ViewBehaviorConfig {
 public:
  // How tiles of other levels fill the gaps of the wanted level.
  enum eRenderBehavior {
    eRenderBehavior_Coverage = 0,
    eRenderBehavior_Ideal = 1,
    eRenderBehavior_ZoomingCoverage = 2,
    eRenderBehavior_Overlay = 3,
    eRenderBehavior_Stencil = 4,  // overlay without drawing a pixel twice
  };

  explicit ViewBehaviorConfig(const std::shared_ptr<KxMapConf>& conf);
  ViewBehaviorConfig(const ViewBehaviorConfig&) = delete;
  ViewBehaviorConfig& operator=(const ViewBehaviorConfig&) = delete;

  // The mode named by "view.tile_filling.rendering" now. A value naming no
  // mode is logged once, not at every read.
  eRenderBehavior RenderBehavior() const;
  // The mode of the first letter, in either case. An empty text or another
  // letter is logged and gives overlay, the built-in mode.
  static eRenderBehavior toRenderBehavior(const char* text);

  // The keys the handles read, in member order, with their kinds ('b'
  // bool, 'd' double, 's' string).
  struct Key {
    const char* key;
    char kind;
  };
  static const Key kKeys[9];

  KxMapConfHandle<bool> m_disableAutoTileLevelSelection;
  KxMapConfHandle<double> m_levelsPastIdealParam;
  KxMapConfHandle<double> m_lodBiasParam;
  KxMapConfHandle<bool> m_preloadParentTiles;
  KxMapConfHandle<bool> m_rebuildFlatLabels;
  KxMapConfHandle<double> m_switch2d3dDeclination;
  KxMapConfHandle<double> m_flatLabelRebuildFrameDelay;
  KxMapConfHandle<double> m_flatLabelRebuildZoomTolerance;
  KxMapConfHandle<std::string> m_renderBehavior;

 private:
  // The text last read and its mode.
  mutable std::mutex m_parsedMutex;
  mutable std::string m_parsedText;
  mutable std::optional<eRenderBehavior> m_parsed;
};

// The display name of a mode: "Coverage", "Ideal", "Zooming Coverage",
// "Overlay", "Stencil".
const char* rbToString(ViewBehaviorConfig::eRenderBehavior behavior);
