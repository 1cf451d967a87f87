/*
 * Turns nine configuration keys into live handles and the tile-filling text into a drawing mode.
 * The constructor looks the keys up by their row in one table, after which reads go through the
 * handles with no further lookup. RenderBehavior() reads the text handle and calls the parser when
 * the text differs from the one parsed last. That text and its mode are shared between callers
 * under a mutex.
 */
#include "RenderEngine/Camera/ViewBehaviorConfig.h"

#include <cctype>

#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
namespace {

// The viewing algorithm's topic: these are its settings.
Kx::Foundation::Topic s_topic("KxMapViewingAlgorithm");

}  // namespace

// The constructor picks rows by index, so a row moved here must move there too, and its kind
// letter must agree with the type given to Live.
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

ViewBehaviorConfig::ViewBehaviorConfig(const std::shared_ptr<KxMapConf>& conf) {
  const KxMapViewConfReader read(conf, s_topic);
  m_disableAutoTileLevelSelection = read.Live<bool>(kKeys[0].key);
  m_levelsPastIdealParam = read.Live<double>(kKeys[1].key);
  m_lodBiasParam = read.Live<double>(kKeys[2].key);
  m_preloadParentTiles = read.Live<bool>(kKeys[3].key);
  m_rebuildFlatLabels = read.Live<bool>(kKeys[4].key);
  m_switch2d3dDeclination = read.Live<double>(kKeys[5].key);
  m_flatLabelRebuildFrameDelay = read.Live<double>(kKeys[6].key);
  m_flatLabelRebuildZoomTolerance = read.Live<double>(kKeys[7].key);
  m_renderBehavior = read.Live<std::string>(kKeys[8].key);
}

ViewBehaviorConfig::eRenderBehavior ViewBehaviorConfig::RenderBehavior() const {
  // Read before locking, so the mutex covers the cached pair and the parsing but not the
  // configuration read.
  std::string text = m_renderBehavior.Get();
  std::lock_guard<std::mutex> lock(m_parsedMutex);
  // The mode is unset until the first call, so an empty first text is still parsed although it
  // equals the initial m_parsedText.
  if (!m_parsed || text != m_parsedText) {
    // Parsing comes before the move, which would leave text without its contents.
    m_parsed = toRenderBehavior(text.c_str());
    m_parsedText = std::move(text);
  }
  return *m_parsed;
}

ViewBehaviorConfig::eRenderBehavior ViewBehaviorConfig::toRenderBehavior(const char* text) {
  // tolower is undefined for a negative char, hence the cast. A null text counts as an empty one
  // and reaches the default case.
  switch (std::tolower(static_cast<unsigned char>(text ? text[0] : '\0'))) {
    case 'c':
      return eRenderBehavior_Coverage;
    case 'i':
      return eRenderBehavior_Ideal;
    case 'z':
      return eRenderBehavior_ZoomingCoverage;
    case 'o':
      return eRenderBehavior_Overlay;
    case 's':
      return eRenderBehavior_Stencil;
    default:
      KX_LOG(s_topic, LogLevel_Warning) << "\"view.tile_filling.rendering\" is \"" << (text ? text : "")
                                        << "\", which names no tile-filling mode; drawing as overlay";
      return eRenderBehavior_Overlay;
  }
}

// Overlay has no case of its own: it shares the default with values outside the enumeration, so
// the result is never null.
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
