#include "RenderEngine/Config/KxMapStyleParamsFactory.h"

#include <map>
#include <set>
#include <sstream>

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Log.h"

KX_LOG_INIT();

// Every request holds the lock in upgrade mode, which one thread at a time
// can hold, so requests run one after another and a missing object is built
// once; the lock is made exclusive only to insert. The configuration's lock is
// taken inside it, per key, while an object is built.
struct KxMapStyleParamsFactory::Caches {
  // Empties every cache, with or without the traffic levels.
  void Clear(bool withTraffic) {
    annotation.clear();
    billboard.clear();
    flatLabel.clear();
    landmark.clear();
    edge.clear();
    arrow.clear();
    polygon.clear();
    if (withTraffic) traffic.clear();
    unknownStyles.clear();
    unknownUnreported = false;
  }

  boost::shared_mutex lock;
  // The configuration's document revision the objects were built at.
  uint64_t revision = 0;
  std::map<std::string, KxMapAnnotationParams> annotation;
  std::map<std::string, KxMapBillboardParams> billboard;
  std::map<std::string, KxMapFlatLabelParams> flatLabel;
  std::map<std::string, KxMapLandmarkParams> landmark;
  std::map<std::string, KxMapEdgeParams> edge;
  std::map<std::string, KxMapArrowParams> arrow;
  std::map<std::string, KxMapPolygonParams> polygon;
  std::map<std::string, KxMapTrafficParams> traffic;
  std::set<std::string> unknownStyles;  // reported to the host already
  bool unknownUnreported = false;       // the bound was reached and said so
};

namespace {

std::string LevelKey(const std::string& key, unsigned zoomLevel) {
  std::string cacheKey = key;
  AppendZoomLevel(cacheKey, zoomLevel);
  return cacheKey;
}

// A section's styles for a message: the first few by name, then how many more.
std::string StyleList(const std::vector<std::string>& names) {
  constexpr size_t kListed = 12;
  std::ostringstream text;
  for (size_t i = 0; i < names.size() && i < kListed; ++i) text << (i ? ", \"" : "\"") << names[i] << '"';
  if (names.size() > kListed) text << " and " << names.size() - kListed << " more";
  return text.str();
}

}  // namespace

// The cached object of `cacheKey` in the cache `member`, built by `build` on
// a miss. `onHit` may adjust the cached object before it is copied out.
// Objects built before a document was merged into the configuration are
// dropped first: a document merged at run time shows as it would in a
// fresh view.
template <typename T, typename Build, typename OnHit>
T KxMapStyleParamsFactory::Find(std::map<std::string, T> Caches::*member, const std::string& cacheKey, Build build,
                                OnHit onHit) {
  Caches& caches = *m_caches;
  boost::upgrade_lock<boost::shared_mutex> lock(caches.lock);
  const uint64_t revision = m_config ? m_config->DocumentRevision() : 0;
  if (caches.revision != revision) {
    boost::upgrade_to_unique_lock<boost::shared_mutex> unique(lock);
    caches.Clear(true);
    caches.revision = revision;
  }
  std::map<std::string, T>& cache = caches.*member;
  auto it = cache.find(cacheKey);
  if (it != cache.end()) {
    onHit(it->second);
    return it->second;
  }
  T built = build();
  boost::upgrade_to_unique_lock<boost::shared_mutex> unique(lock);
  cache.emplace(cacheKey, built);
  return built;
}

template <typename T, typename Build>
T KxMapStyleParamsFactory::Find(std::map<std::string, T> Caches::*member, const std::string& cacheKey, Build build) {
  return Find(member, cacheKey, build, [](T&) {});
}

void AppendZoomLevel(std::string& key, unsigned zoomLevel) {
  key += "|&L&|";
  key += std::to_string(zoomLevel);
}

KxMapStyleParamsFactory::KxMapStyleParamsFactory(const std::shared_ptr<KxMapConf>& configuration)
    : m_caches(std::make_unique<Caches>()), m_config(configuration) {}

KxMapStyleParamsFactory::~KxMapStyleParamsFactory() = default;

KxMapEdgeParams KxMapStyleParamsFactory::GetEdgeParams(const std::string& key, unsigned zoomLevel) {
  return Find(
      &Caches::edge, key, [&] { return KxMapEdgeParams(m_config, key, zoomLevel); },
      [zoomLevel](KxMapEdgeParams& cached) { cached.SetZoomLevel(zoomLevel); });
}

KxMapPolygonParams KxMapStyleParamsFactory::GetPolygonParams(const std::string& key, unsigned zoomLevel) {
  return Find(
      &Caches::polygon, LevelKey(key, zoomLevel),
      [&] { return KxMapPolygonParams(m_config, key, zoomLevel); },
      [zoomLevel](KxMapPolygonParams& cached) { cached.SetZoomLevel(zoomLevel); });
}

KxMapAnnotationParams KxMapStyleParamsFactory::GetAnnotationParams(const std::string& key, unsigned zoomLevel) {
  return Find(&Caches::annotation, LevelKey(key, zoomLevel),
              [&] { return KxMapAnnotationParams(m_config, key, zoomLevel); });
}

KxMapBillboardParams KxMapStyleParamsFactory::GetBillboardParams(const std::string& key, unsigned zoomLevel) {
  return Find(&Caches::billboard, LevelKey(key, zoomLevel),
              [&] { return KxMapBillboardParams(m_config, key, zoomLevel); });
}

KxMapFlatLabelParams KxMapStyleParamsFactory::GetFlatLabelParams(const std::string& key, unsigned zoomLevel) {
  return Find(&Caches::flatLabel, LevelKey(key, zoomLevel),
              [&] { return KxMapFlatLabelParams(m_config, key, zoomLevel); });
}

KxMapTrafficParams KxMapStyleParamsFactory::GetTrafficParams(const std::string& key) {
  return Find(&Caches::traffic, key, [&] { return KxMapTrafficParams(m_config, key); });
}

KxMapArrowParams KxMapStyleParamsFactory::GetArrowParams(const std::string& key) {
  return Find(&Caches::arrow, key, [&] { return KxMapArrowParams(m_config, key); });
}

KxMapLandmarkParams KxMapStyleParamsFactory::GetLandmarkParams(const std::string& key) {
  return Find(&Caches::landmark, key, [&] { return KxMapLandmarkParams(m_config, key); });
}

void KxMapStyleParamsFactory::ResetFactory() {
  boost::unique_lock<boost::shared_mutex> lock(m_caches->lock);
  // Traffic levels stay until the factory dies, or until a document is
  // merged.
  m_caches->Clear(false);
}

size_t KxMapStyleParamsFactory::ReportedUnknownStyles() const {
  boost::unique_lock<boost::shared_mutex> lock(m_caches->lock);
  return m_caches->unknownStyles.size();
}

bool KxMapStyleParamsFactory::KnowsStyle(const std::string& key, const char* caller) {
  const size_t dot = key.rfind('.');
  if (!m_config || (dot != std::string::npos && dot > 0 && m_config->HoldsObject(key))) return true;
  {
    // A host asking for ever new names must not grow the log or the set.
    boost::unique_lock<boost::shared_mutex> lock(m_caches->lock);
    std::set<std::string>& reported = m_caches->unknownStyles;
    if (reported.count(key) || m_caches->unknownUnreported) return false;
    if (reported.size() >= kReportedUnknownStyles) {
      m_caches->unknownUnreported = true;
      lock.unlock();
      KX_LOG(KxMapConf::ConfigurationTopic(), Kx::Foundation::LogLevel_Warning)
          << caller << ": more than " << kReportedUnknownStyles
          << " styles the view configuration lacks were looked up; later ones are not reported";
      return false;
    }
    reported.insert(key);
  }
  std::ostringstream warning;
  if (dot == std::string::npos || dot == 0) {
    warning << caller << ": no style \"" << key
            << "\" in the view configuration: a style is named by its section and name, \"<section>.<name>\"";
  } else {
    const std::string section = key.substr(0, dot);
    const std::vector<std::string> styles = m_config->ChildNames(section);
    warning << caller << ": no style \"" << key.substr(dot + 1) << "\" in section \"" << section
            << "\" of the view configuration";
    if (styles.empty()) {
      warning << ", which has no such section";
    } else {
      warning << "; its styles: " << StyleList(styles);
    }
  }
  KX_LOG(KxMapConf::ConfigurationTopic(), Kx::Foundation::LogLevel_Warning) << warning.str();
  return false;
}
