#pragma once
// A view's tile-selection and label-rebuild settings: live handles to nine
// values of its view configuration, read directly by the viewing algorithm
// and the renderers, so a changed value applies at its next read.
#include <memory>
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
    eRenderBehavior_Stencil = 4,
  };

  // The handles are empty for keys the configuration lacks; the view's
  // configuration check refuses such a configuration first.
  explicit ViewBehaviorConfig(const std::shared_ptr<KxMapConf>& conf);

  // The mode named by "view.tile_filling.rendering".
  eRenderBehavior RenderBehavior() const;
  // The mode of the first letter, in either case; overlay for any other.
  static eRenderBehavior toRenderBehavior(const char* text);

  // The keys the handles read, with their kinds (bool, double, string).
  struct Key {
    const char* key;
    char kind;  // 'b', 'd' or 's'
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
};

// The display name of a mode: "Coverage", "Ideal", "Zooming Coverage",
// "Overlay", "Stencil".
const char* rbToString(ViewBehaviorConfig::eRenderBehavior behavior);
