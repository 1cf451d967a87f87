// The breadcrumb trail at the equator with a base tile of 256 and the
// built-in settings (spacing 0.25, 1000 m): positions 64 units apart, 15
// position slots, crumbs 64 units apart at level 0 with 15 slots.
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/LogCapture.h"
#include "support/StyleParamsTestUtil.h"

namespace {

using Kx::math::DM5Position;
using Bytes = std::vector<unsigned char>;

constexpr double kEquatorY = Kx::math::grid::Size / 2;
constexpr double kX = Kx::math::grid::Size / 2;

DM5Position At(double dx, double dz = 0) { return DM5Position(kX + dx, kEquatorY, dz); }

void PutRecord(Bytes& out, double x, double y, double z) {
  const double values[3] = {x, y, z};
  for (double value : values) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
}

// Records of the positions At(step · i) for i below n.
Bytes Records(int n, double step) {
  Bytes out;
  for (int i = 0; i < n; ++i) PutRecord(out, kX + step * i, kEquatorY, 0);
  return out;
}

class KxMapBreadcrumbTrailTest : public ::testing::Test {
 protected:
  std::unique_ptr<KxMapBreadcrumbTrail> Trail(uint32_t level = 0, const char* json = nullptr) {
    m_conf = std::make_shared<KxMapConf>(configs_default_view_json);
    if (json) Kx::Test::MergeJson(*m_conf, json);
    return std::make_unique<KxMapBreadcrumbTrail>(nullptr, m_conf, nullptr, level, 256, 1000.0);
  }
  static Bytes Data(const KxMapBreadcrumbTrail& trail) {
    Bytes out;
    trail.GetData(out);
    return out;
  }
  // The crumb vertices of the trail's buffer, as written so far.
  static std::vector<KxMapBreadcrumbTrail::VertexType> Vertices(const KxMapBreadcrumbTrail& trail) {
    return trail.GetVBO() && trail.GetVBO()->GetVertices() ? *trail.GetVBO()->GetVertices()
                                                             : std::vector<KxMapBreadcrumbTrail::VertexType>();
  }

  std::shared_ptr<KxMapConf> m_conf;
};

TEST_F(KxMapBreadcrumbTrailTest, RecordsAtTheSpacingAndDropsSquareCrumbs) {
  auto trail = Trail();
  EXPECT_EQ(trail->VertexCount(), 0u);
  EXPECT_FALSE(trail->GetVBO());

  trail->Add(At(0));
  EXPECT_EQ(trail->GetCapacity(), 15u);
  EXPECT_EQ(trail->VertexCount(), 90u);  // the ring mark follows from the first crumb on
  ASSERT_EQ(trail->GetVBO()->Count(), 90u);
  EXPECT_EQ(trail->GetVBO()->Usage(), 3u);
  // A square of 0.025 · 256 units around the position, flat at the origin.
  const auto first = Vertices(*trail);
  const float corners[6][4] = {{3.2f, -3.2f, 32767, 0}, {3.2f, 3.2f, 32767, 32767}, {-3.2f, -3.2f, 0, 0},
                               {3.2f, 3.2f, 32767, 32767}, {-3.2f, 3.2f, 0, 32767}, {-3.2f, -3.2f, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(first[i].GetCoord(0), corners[i][0]);
    EXPECT_FLOAT_EQ(first[i].GetCoord(1), corners[i][1]);
    EXPECT_EQ(first[i].GetCoord(2), 0.0f);
    EXPECT_EQ(first[i].GetTexCoord(0), corners[i][2]);
    EXPECT_EQ(first[i].GetTexCoord(1), corners[i][3]);
  }
  EXPECT_EQ(first[6].GetCoord(0), 0.0f);  // the next slot is still empty

  trail->Add(At(10));
  EXPECT_EQ(Data(*trail).size(), 24u);
  trail->Add(At(70));
  EXPECT_EQ(Data(*trail).size(), 48u);
  EXPECT_FLOAT_EQ(Vertices(*trail)[6].GetCoord(0), 73.2f);

  // Sixteen positions: the oldest is overwritten, the rest come oldest first.
  for (int i = 2; i < 16; ++i) trail->Add(At(70.0 * i));
  const Bytes expected = Records(16, 70);
  EXPECT_EQ(Data(*trail), Bytes(expected.begin() + 24, expected.end()));
}

// Level 2 spaces crumbs 256 units apart in 5 slots; a changed eye distance
// scales the crumb tile by its ratio. Each re-lay starts from the newest
// position and draws the crumbs written, the newest kept.
TEST_F(KxMapBreadcrumbTrailTest, AZoomOrEyeChangeReLaysTheCrumbs) {
  auto trail = Trail();
  for (int i = 0; i < 15; ++i) trail->Add(At(130.0 * i));
  trail->SetZoomLevel(2, 1000.0);
  EXPECT_EQ(trail->GetCrumbTileSize(), 1024u);
  EXPECT_EQ(trail->GetOrigin().X(), kX + 130.0 * 14);
  // Eight crumbs (every second position) for five slots: the newest five.
  EXPECT_EQ(trail->VertexCount(), 30u);
  EXPECT_FLOAT_EQ(Vertices(*trail)[24].GetCoord(0), 12.8f);  // the newest crumb, at the origin

  trail->SetZoomLevel(2, 1500.0);
  EXPECT_EQ(trail->GetCrumbTileSize(), 1536u);
  trail->SetZoomLevel(3, 1500.0);
  EXPECT_EQ(trail->GetCrumbTileSize(), 3072u);

  // A level too deep for a 32-bit tile edge drops no crumbs; a sane one
  // brings them back.
  for (uint32_t level : {24u, 40u, 70u}) {
    trail->SetZoomLevel(level, 1500.0);
    EXPECT_EQ(trail->GetCrumbTileSize(), 0u) << level;
    EXPECT_EQ(trail->VertexCount(), 0u) << level;
    trail->Add(At(130.0 * 20 + level));
    EXPECT_EQ(trail->VertexCount(), 0u) << level;
  }
  trail->SetZoomLevel(0, 1500.0);
  EXPECT_GT(trail->VertexCount(), 0u);
  EXPECT_EQ(Trail(32)->GetCrumbTileSize(), 0u);
}

TEST_F(KxMapBreadcrumbTrailTest, SetDataReBasesAtTheNewestRecordAndRefusesBadRecordsWhole) {
  for (size_t tail : {0u, 12u}) {
    SCOPED_TRACE(tail);
    auto trail = Trail();
    const Bytes records = Records(3, 70);
    Bytes given = records;
    given.insert(given.end(), tail, 0xEE);
    ASSERT_TRUE(trail->SetData(given.begin(), given.end()));
    EXPECT_EQ(Data(*trail), records);
    EXPECT_EQ(trail->GetOrigin().X(), kX + 140);
    EXPECT_EQ(trail->VertexCount(), 18u);
    EXPECT_FLOAT_EQ(Vertices(*trail)[0].GetCoord(0), -140 + 3.2f);  // the oldest record carries a crumb
  }
  {
    auto trail = Trail();
    const Bytes none;
    EXPECT_TRUE(trail->SetData(none.begin(), none.end()));
    EXPECT_FALSE(trail->GetVBO());
  }

  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double x, y, z;
  } bad[] = {{"NaN x", nan, kEquatorY, 0},      {"infinite y", kX, inf, 0},
             {"NaN elevation", kX, kEquatorY, nan}, {"west of the grid", -1, kEquatorY, 0},
             {"north of the grid", kX, Kx::math::grid::Size + 1, 0}};
  auto trail = Trail();
  const Bytes kept = Records(2, 70);
  ASSERT_TRUE(trail->SetData(kept.begin(), kept.end()));
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    Bytes records = Records(2, 100);
    PutRecord(records, c.x, c.y, c.z);
    EXPECT_FALSE(KxMapBreadcrumbTrail::IsValidData(records.begin(), records.end()));
    Kx::Test::LogCapture log;
    EXPECT_FALSE(trail->SetData(records.begin(), records.end()));
    EXPECT_TRUE(log.Contains("Refusing breadcrumb data"));
    EXPECT_EQ(Data(*trail), kept);
  }
}

TEST_F(KxMapBreadcrumbTrailTest, AFarPositionReBasesTheTrailFirst) {
  auto trail = Trail();
  trail->Add(At(0));
  trail->Add(At(70));
  trail->Add(At(200000));
  EXPECT_EQ(trail->GetOrigin().X(), kX + 70);
  Bytes expected = Records(2, 70);
  PutRecord(expected, kX + 200000, kEquatorY, 0);
  EXPECT_EQ(Data(*trail), expected);
  // Rebuilt: two crumbs, then the new one written behind them.
  EXPECT_EQ(trail->VertexCount(), 18u);
}

// Driven east across the 180th meridian: the positions after it lie a
// little east of the origin, not a world west of it, so the trail is not
// re-based and their crumbs follow on beside the others.
TEST_F(KxMapBreadcrumbTrailTest, CrumbsAcrossThe180thMeridianFollowOnTheShortWay) {
  const double world = Kx::math::grid::Size;
  auto trail = Trail();
  for (int i = 0; i < 6; ++i) trail->Add(DM5Position(std::fmod(world - 150 + 70.0 * i, world), kEquatorY, 0));
  EXPECT_EQ(trail->GetOrigin().X(), world - 150) << "not re-based";
  const auto vertices = Vertices(*trail);
  ASSERT_EQ(trail->VertexCount(), vertices.size());
  for (int crumb = 0; crumb < 6; ++crumb) {
    SCOPED_TRACE(crumb);
    // The first corner of each crumb: 3.2 units east of its position.
    EXPECT_FLOAT_EQ(vertices[6 * crumb].GetCoord(0), 70.0f * crumb + 3.2f);
  }
}

TEST_F(KxMapBreadcrumbTrailTest, ClearKeepsTheCrumbsUntilTheNextPosition) {
  auto trail = Trail();
  trail->Add(At(0));
  trail->Add(At(70));
  const auto vbo = trail->GetVBO();
  trail->Clear();
  EXPECT_TRUE(Data(*trail).empty());
  EXPECT_EQ(trail->GetVBO(), vbo);
  EXPECT_EQ(trail->VertexCount(), 90u);
  EXPECT_FLOAT_EQ(Vertices(*trail)[6].GetCoord(0), 73.2f);

  trail->Add(At(500));
  EXPECT_NE(trail->GetVBO(), vbo);
  EXPECT_EQ(trail->GetOrigin().X(), kX + 500);
  EXPECT_FLOAT_EQ(Vertices(*trail)[0].GetCoord(0), 3.2f);
  EXPECT_EQ(Vertices(*trail)[6].GetCoord(0), 0.0f);
}

// A trail whose length needs more slots than the bound keeps the bound and
// says so; spacing 0 records nothing but still takes data.
TEST_F(KxMapBreadcrumbTrailTest, CapacitiesAreBoundedAndSpacingZeroSwitchesRecordingOff) {
  {
    auto trail = Trail(0, R"({"breadcrumb": {"length_meters": 1e12}})");
    Kx::Test::LogCapture log;
    trail->Add(At(0));
    EXPECT_EQ(trail->GetCapacity(), KxMapBreadcrumbTrail::s_maxSlots);
    EXPECT_EQ(trail->GetVBO()->Count(), 6 * KxMapBreadcrumbTrail::s_maxSlots);
    EXPECT_TRUE(log.Contains("slots; keeping 65536"));
  }
  auto trail = Trail(0, R"({"breadcrumb": {"spacing": 0}})");
  trail->Add(At(0));
  trail->SetZoomLevel(3, 2000);
  EXPECT_TRUE(Data(*trail).empty());
  EXPECT_EQ(trail->GetCrumbTileSize(), 256u);
  const Bytes records = Records(2, 70);
  EXPECT_TRUE(trail->SetData(records.begin(), records.end()));
  EXPECT_EQ(Data(*trail), records);
  EXPECT_EQ(trail->GetCapacity(), KxMapBreadcrumbTrail::s_maxSlots);
}

// A host thread reading the data while the rendering thread records,
// re-lays and sets data (run under ThreadSanitizer too).
TEST_F(KxMapBreadcrumbTrailTest, HostReadsWhileTheRenderingThreadWrites) {
  auto trail = Trail();
  std::atomic<bool> done{false};
  std::atomic<size_t> reads{0};
  std::thread host([&] {
    while (!done.load()) {
      Bytes out;
      trail->GetData(out);
      EXPECT_EQ(out.size() % KxMapBreadcrumbTrail::s_recordSize, 0u);
      ++reads;
    }
  });
  const Bytes records = Records(4, 90);
  for (int i = 0; i < 300; ++i) {
    trail->Add(At(70.0 * i));
    trail->SetZoomLevel(i % 4, 1000.0 + i % 3);
    if (i % 50 == 0) trail->SetData(records.begin(), records.end());
  }
  // The reader has had its turns before it stops.
  while (reads.load() < 10) std::this_thread::yield();
  done = true;
  host.join();
  EXPECT_FALSE(Data(*trail).empty());
}

}  // namespace
