#include "GenericProxy/Decoders/KxMapLandmarkBlockData.h"

#include <algorithm>
#include <cmath>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "KxBuildingModelProto.pb.h"
#include "proto/KxProtoParse.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/KxMapTriangulator.h"
#include "foundation/Math/LatLonHeight.h"
#include "url/MaskUrl.h"
#include "url/PercentEncode.h"

using Kx::Foundation::LogLevel_Warning;
namespace pb = KxBuildingModelProto;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapLandmarkBlockData");

namespace {

// Holds a tile request's own lock.
class DataLock {
 public:
  explicit DataLock(KxMapLandmarkData& data) : m_data(data) { m_data.MutexLock(); }
  ~DataLock() { m_data.MutexUnlock(); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  KxMapLandmarkData& m_data;
};

unsigned char Low(uint32_t word) { return static_cast<unsigned char>(word & 255u); }

// One ring of a footprint: where its points and colours start and how many.
struct Ring {
  size_t points = 0;   // index of the ring's first x in VertexXy
  size_t colours = 0;  // index of the ring's first colour word
  size_t n = 0;
};

// The rings of a footprint, or false when a ring's count is not a finite
// whole number or its points or colours run past their arrays.
bool ReadRings(const pb::BuildingFootprint& footprint, std::vector<Ring>* rings) {
  const auto& xy = footprint.vertexxy();
  const size_t colours = size_t(footprint.vertexcolor_size());
  size_t at = 0;
  size_t colour = 0;
  while (at < size_t(xy.size())) {
    const double n = xy.Get(int(at));
    const size_t left = size_t(xy.size()) - at - 1;
    if (!std::isfinite(n) || n < 0.0 || std::floor(n) != n || n > double(left / 2)) return false;
    const size_t count = size_t(n);
    if (2 * count > colours - std::min(colours, colour)) return false;
    rings->push_back(Ring{at + 1, colour, count});
    at += 1 + 2 * count;
    colour += 2 * count;
  }
  return true;
}

// Whether every index entry names a vertex of VertexXyz (3v + 2 formed in 64
// bits: 3v wraps in 32) and every entry has its two texture coordinates
// (textured) or colour words (plain).
bool IndicesFit(const pb::BuildingModel& model, bool textured, const std::string& block) {
  const uint64_t entries = uint64_t(model.vertexindex_size());
  const uint64_t pairs = textured ? uint64_t(model.vertexst_size()) : uint64_t(model.vertexcolor_size());
  bool fits = pairs >= 2 * entries;
  for (const uint32_t v : model.vertexindex())
    if (3 * uint64_t(v) + 2 >= uint64_t(model.vertexxyz_size())) fits = false;
  if (!fits)
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapLandmarkBlockData: " << Kx::Url::MaskUrl(block)
                                      << ": a building's indices run past its vertices; skipped";
  return fits;
}

// Whether a building's position can go on the map; one that cannot (not
// finite, past a pole or the antimeridian) is logged, and skipped whole.
bool Placeable(double lat, double lon, const std::string& block) {
  if (Kx::math::IsPlaceable(Kx::math::LatLonHeight(lat, lon, 0.0))) return true;
  KX_LOG(s_topic, LogLevel_Warning) << "KxMapLandmarkBlockData: " << Kx::Url::MaskUrl(block) << ": a building at ("
                                    << lat << ", " << lon << ") lies outside the latitude and longitude ranges; skipped";
  return false;
}

// The texture's URL: the name joined to the base URL as a path, with one
// "/" between them, its bytes outside A-Z a-z 0-9 "-._~/" percent-encoded.
// False (logged) for a name with a ".." component, a NUL or "://", which
// could leave the base path or change the host, and without a base.
bool TextureUrl(const std::optional<Kx::Url::ServiceUrl>& base, const std::string& name, std::string* url) {
  if (!base || !KxMapConfigData::IsSafeResourceName(name, "landmark texture")) return false;
  *url = base->Join(Kx::Url::PercentEncodePath(name));
  return true;
}

// The vertices of a building whose indices fit, shifted by (dx, dy).
void WriteModel(const pb::BuildingModel& model, bool textured, double dx, double dy, KxMapLandmarkData& first) {
  const auto& xyz = model.vertexxyz();
  for (int k = 0; k < model.vertexindex_size(); ++k) {
    const int v = int(model.vertexindex(k));
    const float x = xyz.Get(3 * v) + float(dx);
    const float y = xyz.Get(3 * v + 1) + float(dy);
    const float z = xyz.Get(3 * v + 2);
    if (textured)
      first.AddVertex(x, y, z, model.vertexst(2 * k), model.vertexst(2 * k + 1));
    else
      first.AddVertex(x, y, z, Low(model.vertexcolor(2 * k)), Low(model.vertexcolor(2 * k + 1)), 255, 255);
  }
}

// Walls along each ring and a roof over all of them at the footprint's
// height, shifted by (dx, dy).
void WriteFootprint(const pb::BuildingFootprint& footprint, const std::vector<Ring>& rings, double dx, double dy,
                    KxMapLandmarkData& first) {
  const auto& xy = footprint.vertexxy();
  const auto& colours = footprint.vertexcolor();
  const float h = float(footprint.height());
  uint32_t roof[2] = {0, 0};
  Kx::triangulator::Rings outline;
  for (const Ring& ring : rings) {
    const auto point = [&](size_t i) {
      return Kx::math::Point2<float>(xy.Get(int(ring.points + 2 * i)) + float(dx),
                                     xy.Get(int(ring.points + 2 * i + 1)) + float(dy));
    };
    for (size_t i = 0; i + 1 < ring.n; ++i) {
      const Kx::math::Point2<float> p = point(i);
      const Kx::math::Point2<float> q = point(i + 1);
      const unsigned char c0 = Low(colours.Get(int(ring.colours + 2 * i)));
      const unsigned char c1 = Low(colours.Get(int(ring.colours + 2 * i + 1)));
      first.AddVertex(p[0], p[1], 0.0f, c0, c1, 255, 255);
      first.AddVertex(p[0], p[1], h, c0, c1, 255, 255);
      first.AddVertex(q[0], q[1], 0.0f, c0, c1, 255, 255);
      first.AddVertex(q[0], q[1], 0.0f, c0, c1, 255, 255);
      first.AddVertex(p[0], p[1], h, c0, c1, 255, 255);
      first.AddVertex(q[0], q[1], h, c0, c1, 255, 255);
    }
    if (ring.n == 0) continue;
    roof[0] = colours.Get(int(ring.colours + 2 * ring.n - 2));
    roof[1] = colours.Get(int(ring.colours + 2 * ring.n - 1));
    Kx::triangulator::Ring points;
    for (size_t i = 0; i < ring.n; ++i) points.emplace_back(point(i)[0], point(i)[1], double(h));
    // Rings of one or two points have no area to fill.
    if (ring.n >= 3) outline.push_back(std::move(points));
  }
  const Kx::triangulator::Triangles triangles = Kx::triangulator::polygonToTriangles(outline);
  if (!triangles) return;
  for (const auto& corner : *triangles)
    first.AddVertex(float(corner[0]), float(corner[1]), h, Low(roof[0]), Low(roof[1]), 255, 255);
}

// Where the merged buildings (or footprints) of a block start: the first
// calls NewModel and fixes the origin; each gets its shift from it.
class Origin {
 public:
  Kx::math::Point2<double> Shift(double lat, double lon, KxMapLandmarkData& first) {
    const Kx::math::Point3<double> at = Kx::math::latLonToGlobalNoWrap(lat, lon, 0.0);
    if (!m_started) {
      first.NewModel("", lat, lon, 0.0, "");
      m_origin = at;
      m_started = true;
    }
    return Kx::math::Point2<double>(at[0] - m_origin[0], at[1] - m_origin[1]);
  }

 private:
  bool m_started = false;
  Kx::math::Point3<double> m_origin;
};

}  // namespace

KxMapLandmarkBlockData::KxMapLandmarkBlockData(const std::string& baseUrl, const std::string& blockUrl, int depth,
                                               int column, int row)
    : KxMapResourceData(blockUrl),
      m_baseUrl(baseUrl),
      m_base(Kx::Url::ServiceUrl::Read(baseUrl, {Kx::Url::ServiceUrl::NoScheme::kGuessed, false}, nullptr)),
      m_depth(depth),
      m_column(column),
      m_row(row) {
  SetCacheName(KxGenericLandmarkProxy::DefaultCacheName());
}

KxMapLandmarkBlockData::~KxMapLandmarkBlockData() = default;

int64_t KxMapLandmarkBlockData::LandmarkId(int depth, int column, int row, int extra) {
  // Signed 64-bit products would overflow from column 2^24 on; unsigned
  // arithmetic wraps instead and keeps in-range ids as they were.
  const uint64_t id = uint64_t(int64_t(column)) * (uint64_t(1) << 39) + uint64_t(int64_t(row)) * (uint64_t(1) << 15) +
                      uint64_t(int64_t(depth)) * (uint64_t(1) << 9) + uint64_t(int64_t(extra));
  return static_cast<int64_t>(id);
}

void KxMapLandmarkBlockData::AddDataImpl(const std::shared_ptr<KxMapLandmarkData>& data) {
  if (!data) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (std::find(m_dataImpl.begin(), m_dataImpl.end(), data) == m_dataImpl.end()) m_dataImpl.push_back(data);
    if (!Ready()) return;
  }
  // Already completed: only the newcomer is completed, from the stored
  // result and bytes; the others have had theirs.
  std::lock_guard<std::mutex> lock(m_mutex);
  Complete(GetResult(), {data});
}

void KxMapLandmarkBlockData::RemoveDataImpl(const std::shared_ptr<KxMapLandmarkData>& data) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = std::find(m_dataImpl.begin(), m_dataImpl.end(), data);
  if (found != m_dataImpl.end()) m_dataImpl.erase(found);
}

size_t KxMapLandmarkBlockData::DadaImplSize() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dataImpl.size();
}

void KxMapLandmarkBlockData::SetRequestResult(eKxMapRequestResult result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const eKxMapRequestResult given = Complete(result, m_dataImpl);
  if (given != result) RefuseResource();
  KxMapResourceData::SetRequestResult(given);
}

void KxMapLandmarkBlockData::SetResult(eKxMapRequestResult result, bool refusedByServer,
                                       const std::vector<std::shared_ptr<KxMapLandmarkData>>& targets) {
  // Under each request's own lock, like every other completion: another
  // block of the same tile may be completing it on another worker.
  for (const std::shared_ptr<KxMapLandmarkData>& data : targets) {
    DataLock lock(*data);
    data->CompleteWith(result, refusedByServer);
  }
}

eKxMapRequestResult KxMapLandmarkBlockData::Complete(eKxMapRequestResult result,
                                                     const std::vector<std::shared_ptr<KxMapLandmarkData>>& targets) {
  if (result != eKxMapRequestResult_Complete) {
    // The mark stays with the stored result, for tiles that join later.
    SetResult(result, ServerRefused(), targets);
    return result;
  }
  const KxMapResource resource = GetResource();
  pb::BuildingBlock block;
  const bool empty = !resource.data || resource.length == 0;
  if (!empty &&
      !com::koramex::proto::KxProtoParseFromArray(block, resource.data.get() + resource.offset, resource.length)) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapLandmarkBlockData: " << Kx::Url::MaskUrl(GetResourceName())
                                      << ": not a building block; its tiles fail";
    SetResult(eKxMapRequestResult_Fail, false, targets);
    return eKxMapRequestResult_Fail;
  }
  if (targets.empty()) return result;
  if (empty) {
    SetResult(result, false, targets);
    return result;
  }
  const int64_t id = CreateModels(block, *targets.front());
  for (size_t i = 1; i < targets.size(); ++i) {
    DataLock lock(*targets[i]);
    targets[i]->IsLandmarksExist(id);  // adopts the set
    targets[i]->SetRequestResult(eKxMapRequestResult_Complete);
  }
  return result;
}

int64_t KxMapLandmarkBlockData::CreateModels(const pb::BuildingBlock& block, KxMapLandmarkData& first) {
  const int64_t id = LandmarkId(m_depth, m_column, m_row, 0);
  DataLock lock(first);
  if (!first.IsLandmarksExist(id)) {
    first.NewLandmarks(id);
    // Each textured building is a model of its own.
    for (const pb::BuildingModel& model : block.models()) {
      if (model.vertexindex_size() == 0 || !model.has_texture()) continue;
      std::string texture;
      if (!IndicesFit(model, true, GetResourceName()) || !TextureUrl(m_base, model.texture(), &texture) ||
          !Placeable(model.lat(), model.lon(), GetResourceName()))
        continue;
      first.NewModel("", model.lat(), model.lon(), 0.0, "");
      WriteModel(model, true, 0.0, 0.0, first);
      first.AddTexture(texture);
    }
    // The plain buildings make one model, placed at the first of them.
    Origin plain;
    for (const pb::BuildingModel& model : block.models()) {
      if (model.vertexindex_size() == 0 || model.has_texture() || !IndicesFit(model, false, GetResourceName()) ||
          !Placeable(model.lat(), model.lon(), GetResourceName()))
        continue;
      const Kx::math::Point2<double> shift = plain.Shift(model.lat(), model.lon(), first);
      WriteModel(model, false, shift[0], shift[1], first);
    }
    // So do the footprints.
    Origin footprints;
    for (const pb::BuildingFootprint& footprint : block.footprints()) {
      if (footprint.vertexxy_size() == 0 || !Placeable(footprint.lat(), footprint.lon(), GetResourceName())) continue;
      std::vector<Ring> rings;
      if (!ReadRings(footprint, &rings)) {
        KX_LOG(s_topic, LogLevel_Warning) << "KxMapLandmarkBlockData: " << Kx::Url::MaskUrl(GetResourceName())
                                          << ": a footprint's rings do not fit its points or colours; skipped";
        continue;
      }
      const Kx::math::Point2<double> shift = footprints.Shift(footprint.lat(), footprint.lon(), first);
      WriteFootprint(footprint, rings, shift[0], shift[1], first);
    }
  }
  first.SetRequestResult(eKxMapRequestResult_Complete);
  return id;
}
