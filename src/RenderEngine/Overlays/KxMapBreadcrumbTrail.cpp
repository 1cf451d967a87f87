/*
 * Turns a stream of vehicle positions into two bounded histories: a deque of recorded positions,
 * which is the lasting data, and a vertex ring derived from it. Add extends both in place, while
 * SetZoomLevel, SetData and a far move in Add go through Rebuild, which discards the vertices and
 * derives them again from the positions. Setup has to run before anything is appended or written,
 * because it fixes the origin and both capacities.
 */
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"

#include <cmath>
#include <cstring>

#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::math::DM5Position;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapBreadcrumbTrail");

namespace {

// Across the 180th meridian the short way round, as the crumbs are laid.
double Distance(const DM5Position& a, const DM5Position& b) {
  const double dx = Kx::math::globalShortDeltaX(a.X(), b.X()), dy = a.Y() - b.Y(),
               dz = a.ElevationMeters() - b.ElevationMeters();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A tile edge as the trail keeps it; a value that does not fit in 32 bits is
// 0, which drops no crumbs.
uint32_t TileSize(double value) {
  // The range test comes before the cast because converting an out-of-range double to an integer
  // is undefined. A base tile of 256 gives 2048 at level 3; at level 24 it reaches 4294967296 and
  // gives 0.
  return std::isfinite(value) && value >= 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0;
}

void PutDouble(double value, KxMapBreadcrumbTrail::Bytes& out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Shifting out the low byte first gives the same record on hosts of either byte order.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

double GetDouble(KxMapBreadcrumbTrail::Bytes::const_iterator at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(at[i]) << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

DM5Position Record(KxMapBreadcrumbTrail::Bytes::const_iterator at) {
  return DM5Position(GetDouble(at), GetDouble(at + 8), GetDouble(at + 16));
}

bool OnGrid(const DM5Position& p) {
  // A NaN or infinite x or y already fails the range tests, so only the elevation needs the
  // finiteness check.
  return std::isfinite(p.ElevationMeters()) && p.X() >= 0 && p.X() <= Kx::math::grid::Size && p.Y() >= 0 &&
         p.Y() <= Kx::math::grid::Size;
}

KxMapBreadcrumbTrail::VertexType CrumbVertex(double x, double y, short u, short v) {
  KxMapBreadcrumbTrail::VertexType vertex;
  vertex.SetTexCoord(0, u);
  vertex.SetTexCoord(1, v);
  vertex.SetCoord(0, static_cast<float>(x));
  vertex.SetCoord(1, static_cast<float>(y));
  vertex.SetCoord(2, 0.0f);
  return vertex;
}

}  // namespace

KxMapBreadcrumbTrail::KxMapBreadcrumbTrail(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                           const std::shared_ptr<KxMapConf>& conf,
                                           const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                           uint32_t zoomLevel, uint32_t baseTileSize, double eyeDistance)
    : m_baseTileSize(baseTileSize),
      m_zoomLevel(zoomLevel),
      m_crumbTileSize(TileSize(std::ldexp(double(baseTileSize), int(std::min<uint32_t>(zoomLevel, 64))))),
      m_eyeDistance(eyeDistance),
      m_baseEyeDistance(eyeDistance),
      m_renderInterface(renderInterface) {
  const KxMapViewConfReader reader(conf, s_topic);
  m_lengthMeters = reader.Live<double>("breadcrumb.length_meters");
  m_spacing = reader.Live<double>("breadcrumb.spacing");
  m_iconSize = reader.Live<double>("breadcrumb.icon_size");
  m_rebuildDistance = reader.Live<double>("breadcrumb.rebuild_distance");
  if (textureLoader) {
    m_texture = textureLoader->AsyncLoad(reader.Once<std::string>("breadcrumb.texture"),
                                         Kx::Graphics::eColorFormat_RGBA, false,
                                         Kx::Graphics::eSamplerAddressMode_Clamp, std::weak_ptr<KxMapTile>(),
                                         eTileDataType_End);
  }
}

uint32_t KxMapBreadcrumbTrail::Slots(const DM5Position& position, double step) const {
  const float length = Kx::math::metersToGlobalAtLat(static_cast<float>(m_lengthMeters.Get()),
                                                     Kx::math::globalToLat(position.Raw()));
  // A length of 1000 units at step 300 gives ceil(3.33) + 1 = 5. The result is at least 1 on every
  // path, and Rebuild relies on that.
  const double slots = std::ceil(double(length) / step) + 1;
  if (slots < 1) return 1;
  // The negated comparison also catches NaN, which a zero length over a zero step gives, as well
  // as the infinity from a zero step alone; neither may reach the cast below.
  if (!(slots <= s_maxSlots)) {
    KX_LOG(s_topic, LogLevel_Warning) << "A trail of " << m_lengthMeters.Get() << " m at spacing " << step
                                      << " needs " << slots << " slots; keeping " << s_maxSlots << ".";
    return s_maxSlots;
  }
  return static_cast<uint32_t>(slots);
}

uint32_t KxMapBreadcrumbTrail::GetCapacity() const { return Slots(m_origin, m_spacing.Get() * m_baseTileSize); }

bool KxMapBreadcrumbTrail::ShouldRecordPosition(const DM5Position& position) const {
  // Strictly farther: with a base tile of 256 and spacing 0.5, a position within 128 units of the
  // newest one is ignored, so a standing vehicle adds nothing.
  return m_positions.empty() || Distance(m_positions.back(), position) > double(m_baseTileSize) * m_spacing.Get();
}

bool KxMapBreadcrumbTrail::ShouldDropCrumb(const DM5Position& position) const {
  return !m_hasLastCrumb || Distance(m_lastCrumb, position) > double(m_crumbTileSize) * m_spacing.Get();
}

void KxMapBreadcrumbTrail::Append(const DM5Position& position) {
  // Before the first Setup the capacity is 0, and the loop below would then pop from an empty
  // deque.
  if (m_positionCapacity == 0) return;
  while (m_positions.size() >= m_positionCapacity) m_positions.pop_front();
  m_positions.push_back(position);
}

void KxMapBreadcrumbTrail::Setup(const DM5Position& position) {
  // The origin must be set first, since GetCapacity converts the trail's length at the origin's
  // latitude.
  m_origin = position;
  m_vbo.reset();
  m_lastCrumb = DM5Position(0.0, 0.0, 0.0);
  m_writeVertex = 0;
  m_ringMark = 0;
  m_positionCapacity = GetCapacity();
  while (m_positions.size() > m_positionCapacity) m_positions.pop_front();
  // Six vertices per slot keep the ring a whole number of quads. Without the zero case, a step of
  // 0 would make Slots hand out its maximum.
  m_vertexCapacity = m_crumbTileSize == 0 ? 0 : 6 * Slots(position, m_spacing.Get() * m_crumbTileSize);
}

// Vertices hold offsets from m_origin because a float has only 24 significant bits and would round
// large global coordinates. Rebuild moves the origin to the newest position, which keeps the
// offsets of new crumbs small.
void KxMapBreadcrumbTrail::AddCrumb(const DM5Position& position, Vertices& vertices) {
  m_hasLastCrumb = true;
  // Beside the origin on whichever side of the 180th meridian it lies.
  const double dx = Kx::math::globalShortDeltaX(m_origin.X(), position.X()), dy = position.Y() - m_origin.Y();
  // Half the square's edge: an icon size of 0.25 on a crumb tile of 1024 reaches 128 units to each
  // side.
  const float e = static_cast<float>(m_iconSize.Get() * m_crumbTileSize * 0.5);
  const short one = 32767;
  vertices.push_back(CrumbVertex(dx + e, dy - e, one, 0));
  vertices.push_back(CrumbVertex(dx + e, dy + e, one, one));
  vertices.push_back(CrumbVertex(dx - e, dy - e, 0, 0));
  vertices.push_back(CrumbVertex(dx + e, dy + e, one, one));
  vertices.push_back(CrumbVertex(dx - e, dy + e, 0, one));
  vertices.push_back(CrumbVertex(dx - e, dy - e, 0, 0));
  m_lastCrumb = position;
}

void KxMapBreadcrumbTrail::Add(const DM5Position& position) {
  if (static_cast<float>(m_spacing.Get()) <= 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // Runs before the new position is recorded, so the new origin is the newest position already
  // held, not the one passed in.
  if (!m_positions.empty() && Distance(m_origin, position) > static_cast<float>(m_rebuildDistance.Get())) Rebuild();
  if (!ShouldRecordPosition(position)) return;
  if (m_positions.empty()) {
    Setup(position);
    m_vbo = std::make_shared<KxMapVBO<VertexType>>(m_renderInterface, m_vertexCapacity, 3);
  }
  // Recorded whether or not a crumb is due, so that a later Rebuild at a finer spacing has the
  // positions in between to work from.
  Append(position);
  // Without crumb slots (a tile too large for 32 bits) nothing is dropped.
  if (m_vertexCapacity == 0 || !m_vbo || !ShouldDropCrumb(position)) return;
  auto crumb = std::make_shared<Vertices>();
  AddCrumb(position, *crumb);
  if (m_writeVertex >= m_vertexCapacity) m_writeVertex = 0;
  m_vbo->Update(crumb, m_writeVertex);
  if (m_writeVertex == m_ringMark) {
    m_ringMark = m_writeVertex + 6;
    if (m_ringMark >= m_vertexCapacity) m_ringMark = 0;
  }
  m_writeVertex += 6;
}

void KxMapBreadcrumbTrail::Rebuild() {
  if (m_positions.empty()) return;
  // The reference into the deque stays valid while Setup trims the front: the capacity is at least
  // 1, so the back is not popped.
  Setup(m_positions.back());
  auto vertices = std::make_shared<Vertices>();
  if (m_vertexCapacity != 0) {
    // Oldest to newest matters: each AddCrumb moves m_lastCrumb, against which the next position
    // is tested, and the last crumb laid is the one Add continues from.
    for (const DM5Position& position : m_positions) {
      if (ShouldDropCrumb(position)) AddCrumb(position, *vertices);
    }
  }
  if (vertices->size() > m_vertexCapacity) {
    // Keeps the newest crumbs. With a capacity of 30 vertices and 7 crumbs (42 vertices) the first
    // 12 go and the write position becomes 30; the next crumb in Add then wraps to 0, where the
    // oldest remaining one lies.
    vertices->erase(vertices->begin(), vertices->end() - m_vertexCapacity);
    m_writeVertex = m_vertexCapacity;
  } else {
    m_writeVertex = static_cast<uint32_t>(vertices->size());
    // Pads the upload to the buffer's full size. Setup has left m_ringMark at 0, so VertexCount
    // stops at the write position and the padding is not drawn.
    vertices->resize(m_vertexCapacity);
  }
  // Dynamic: later crumbs are written straight into it.
  m_vbo = std::make_shared<KxMapVBO<VertexType>>(m_renderInterface, m_vertexCapacity, 3);
  m_vbo->Update(vertices, 0);
}

void KxMapBreadcrumbTrail::SetZoomLevel(uint32_t zoomLevel, double eyeDistance) {
  if (static_cast<float>(m_spacing.Get()) <= 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const bool eyeChanged = std::fabs(eyeDistance - m_eyeDistance) > 1e-6;
  if (zoomLevel == m_zoomLevel && !eyeChanged) return;
  if (zoomLevel != m_zoomLevel) {
    m_zoomLevel = zoomLevel;
    // Uses the eye distance stored so far; the block below applies a new one, so both changes
    // together scale by new over base. With a base tile of 256, level 2 and an eye distance going
    // from a base of 100 to 150, this gives 1024 and then 1536.
    m_crumbTileSize = TileSize(std::ldexp(double(m_baseTileSize), int(std::min<uint32_t>(zoomLevel, 64))) *
                               (m_eyeDistance / m_baseEyeDistance));
  }
  if (eyeChanged) {
    m_crumbTileSize = TileSize(m_crumbTileSize * (eyeDistance / m_eyeDistance));
    m_eyeDistance = eyeDistance;
  }
  Rebuild();
}

void KxMapBreadcrumbTrail::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_positions.clear();
}

void KxMapBreadcrumbTrail::GetData(Bytes& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.reserve(out.size() + m_positions.size() * s_recordSize);
  for (const DM5Position& position : m_positions) {
    PutDouble(position.X(), out);
    PutDouble(position.Y(), out);
    PutDouble(position.ElevationMeters(), out);
  }
}

bool KxMapBreadcrumbTrail::IsValidData(Bytes::const_iterator begin, Bytes::const_iterator end) {
  const size_t records = static_cast<size_t>(end - begin) / s_recordSize;
  for (size_t i = 0; i < records; ++i) {
    if (!OnGrid(Record(begin + i * s_recordSize))) return false;
  }
  return true;
}

bool KxMapBreadcrumbTrail::SetData(Bytes::const_iterator begin, Bytes::const_iterator end) {
  // Checking the whole range before the first Append means a bad record in the middle cannot leave
  // half the data in the trail. It reads only the range, so it needs no lock.
  if (!IsValidData(begin, end)) {
    KX_LOG(s_topic, LogLevel_Warning) << "Refusing breadcrumb data holding a position that is not finite and on the "
                                         "grid.";
    return false;
  }
  const size_t records = static_cast<size_t>(end - begin) / s_recordSize;
  std::lock_guard<std::mutex> lock(m_mutex);
  // An empty trail needs a capacity before Append keeps anything. The first record's latitude
  // supplies it, and Rebuild sizes the trail again for the newest record.
  if (m_positions.empty() && records > 0) Setup(Record(begin));
  for (size_t i = 0; i < records; ++i) Append(Record(begin + i * s_recordSize));
  Rebuild();
  return true;
}
