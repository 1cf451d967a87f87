#include "RenderEngine/Camera/ViewBehaviorConfig.h"

#include <cctype>

#include "RenderEngine/Config/KxMapConf.h"

const ViewBehaviorConfig::Key ViewBehaviorConfig::kKeys[9] = {
    {"view.defaults.disable_auto_tile_level_selection", 'b'},
    {"view.defaults.levels_past_ideal", 'd'},
    {"view.defaults.lod_bias", 'd'},
    {"view.preload_parent_tiles", 'b'},
    {"text.rebuild_flat_labels", 'b'},
    {"text.switch_2d_3d_declination", 'd'},
    {"text.flat_label_rebuild_frame_delay", 'd'},
    {"text.flat_label_rebuild_zoom_tolerance", 'd'},
    {"view.tile_filling.rendering", 's'},
};

ViewBehaviorConfig::ViewBehaviorConfig(const std::shared_ptr<KxMapConf>& conf)
    : m_disableAutoTileLevelSelection(conf->GetParam<bool>(kKeys[0].key)),
      m_levelsPastIdealParam(conf->GetParam<double>(kKeys[1].key)),
      m_lodBiasParam(conf->GetParam<double>(kKeys[2].key)),
      m_preloadParentTiles(conf->GetParam<bool>(kKeys[3].key)),
      m_rebuildFlatLabels(conf->GetParam<bool>(kKeys[4].key)),
      m_switch2d3dDeclination(conf->GetParam<double>(kKeys[5].key)),
      m_flatLabelRebuildFrameDelay(conf->GetParam<double>(kKeys[6].key)),
      m_flatLabelRebuildZoomTolerance(conf->GetParam<double>(kKeys[7].key)),
      m_renderBehavior(conf->GetParam<std::string>(kKeys[8].key)) {}

ViewBehaviorConfig::eRenderBehavior ViewBehaviorConfig::RenderBehavior() const {
  return toRenderBehavior(m_renderBehavior.GetOr("overlay").c_str());
}

ViewBehaviorConfig::eRenderBehavior ViewBehaviorConfig::toRenderBehavior(const char* text) {
  switch (std::tolower(static_cast<unsigned char>(text ? text[0] : 0))) {
    case 'c':
      return eRenderBehavior_Coverage;
    case 'i':
      return eRenderBehavior_Ideal;
    case 'z':
      return eRenderBehavior_ZoomingCoverage;
    case 's':
      return eRenderBehavior_Stencil;
    default:
      return eRenderBehavior_Overlay;
  }
}

const char* rbToString(ViewBehaviorConfig::eRenderBehavior behavior) {
  switch (behavior) {
    case ViewBehaviorConfig::eRenderBehavior_Coverage:
      return "Coverage";
    case ViewBehaviorConfig::eRenderBehavior_Ideal:
      return "Ideal";
    case ViewBehaviorConfig::eRenderBehavior_ZoomingCoverage:
      return "Zooming Coverage";
    case ViewBehaviorConfig::eRenderBehavior_Stencil:
      return "Stencil";
    default:
      return "Overlay";
  }
}
