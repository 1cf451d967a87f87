/*
 * Sets up the state that a vector tile request gathers into, and the settings its completion
 * reads. The constructor takes the id, origin and configuration from the tile and starts with
 * empty collections, while the area list stays null. Each setting binds a handle to its key in
 * that configuration and keeps a fallback beside it. Settings without a usable key go through one
 * process-wide set of names, which holds the log to a single line per key.
 */
#include "RenderEngine/Proxy/KxMapBaseVectorDataImpl.h"

#include <cassert>
#include <mutex>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_topic("KxMapVectorDataImpl");

namespace {

// One Warning per key and process: every tile's request reads the same keys.
// The set and its lock are never destroyed: requests are made up to the
// process's end.
void WarnMissingOnce(const std::string& key) {
  static Kx::Foundation::NeverDestroyed<std::mutex> mutex;
  static auto* const warned = new std::set<std::string>;
  {
    std::lock_guard<std::mutex> lock(mutex.Get());
    // The insert reports false for a key already in the set, so of several threads missing the
    // same key one goes on to log. The lock ends with this block and is not held while logging.
    if (!warned->insert(key).second) return;
  }
  KX_LOG(s_topic, LogLevel_Warning) << "KxMapVectorDataImpl: setting \"" << key
                                    << "\" is missing or of another type; using its default";
}

}  // namespace

template <typename T>
KxMapBaseVectorDataImpl::Setting<T>::Setting(const KxMapConf& conf, const std::string& key, const T& fallback)
    : m_handle(conf.GetParamNoLog<T>(key)), m_fallback(fallback) {
  // An empty handle is no error: the setting still works and reads as m_fallback. The check is
  // made at construction, so a key that loses its type later is not logged from here.
  if (!m_handle) WarnMissingOnce(key);
}

// The constructor template is defined in this source file, so other files can link only against
// the types instantiated here. A setting of a further type needs its own line.
template class KxMapBaseVectorDataImpl::Setting<bool>;
template class KxMapBaseVectorDataImpl::Setting<double>;
template class KxMapBaseVectorDataImpl::Setting<std::string>;

// Members are initialised in the order the class declares them, not the order written here. m_conf
// has to stay declared before the settings, as each of them dereferences it; the tile's
// configuration must therefore not be null.
KxMapBaseVectorDataImpl::KxMapBaseVectorDataImpl(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                 const std::shared_ptr<KxMapTile>& tile,
                                                 const std::shared_ptr<RenderPackageQueue>& renderPackages,
                                                 const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                 const std::shared_ptr<KxMapStyleParamsFactory>& styles,
                                                 const BoundingBoxDisplayConfig& boundingBoxConfig)
    : m_tile(tile),
      m_tileId(tile->GetTileId()),
      m_edges(std::make_shared<EdgeList>()),
      m_renderPackages(renderPackages),
      m_conf(tile->PresentationConfig()),
      m_origin(tile->GetOrigin()),
      m_styles(styles),
      m_arrowWidth(*m_conf, "text.hardcodes.arrow_width", 3.0),
      m_lineSegmentWidth(*m_conf, "text.hardcodes.line_segment_width", 25.0),
      m_arrowColor(*m_conf, "map.arrow_color", "#0000ffff"),
      m_lineSegmentColor(*m_conf, "map.line_segment_color", "#ffffffff"),
      m_maxLabelCurveAngle(*m_conf, "text.max_label_curve_angle", 60.0),
      m_maxLabelCurveAngleRange(*m_conf, "text.max_label_curve_angle_range", 120.0),
      m_showCulledLabels(*m_conf, "text.show_culled_labels", false),
      m_max3dTextDuplicates(*m_conf, "view.max_3d_road_text_duplicate_count", 2.0),
      m_max2dTextDuplicates(*m_conf, "view.max_2d_road_text_duplicate_count", 2.0),
      m_max3dTextPerTile(*m_conf, "view.max_3d_road_text_per_tile", 100.0),
      m_max2dTextPerTile(*m_conf, "view.max_2d_road_text_per_tile", 100.0),
      m_iconsAsBillboardLabels(*m_conf, "map.billboard_icons_as_billboard_labels", false),
      m_verticalLabelsEnabled(*m_conf, "view.enable_vertical_labels", false),
      m_arrows(std::make_shared<std::deque<LLHArrow> >()),
      m_billboards(std::make_shared<std::deque<KxMapBillboard> >()),
      m_billboardLabels(std::make_shared<LabelList>()),
      m_flatLabels(std::make_shared<LabelList>()),
      m_pointLabels(std::make_shared<LabelList>()),
      m_glyphServer(glyphServer),
      m_boundingBoxConfig(boundingBoxConfig),
      m_renderInterface(renderInterface) {
  // Runs after every member is built. If one of them throws, neither this count nor the
  // destructor's is made, so the two stay paired.
  KxMapStatistics::Instance()->LogDataRequestCreated();
}

KxMapBaseVectorDataImpl::~KxMapBaseVectorDataImpl() { KxMapStatistics::Instance()->LogDataRequestDestroyed(); }
