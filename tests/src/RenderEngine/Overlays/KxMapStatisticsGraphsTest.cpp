// The statistics graphs on the device: one row per sample, in the colours of
// the counters, uploaded so that the texture shows the samples oldest first.
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/RecordingDeviceFixture.h"

namespace {

// Logs to the process-wide statistics counters, lets the graphs take samples, and reads the
// resulting rows back from the device. Each Update writes one row per graph into a ring of kN rows
// and uploads it so that the newest sample ends up in the top texture row, kN - 1. MakeLoaded has
// to come first, since it pumps the loader until the four textures are on the device. TextureRow
// and Runs then turn a row of texels into runs of colour that can be compared. The counters
// outlive a test, so tests that shift pending counts or footprints shift them back at the end.
const unsigned kN = 64;
// 2^20 bytes; one pixel of the memory graph stands for this much.
const long long kMegabyte = 1 << 20;

KxMapColor Named(const char* name) { return KxMapColor(std::string(name)); }

// A row of pixels as the runs of colour it holds, left to right.
struct ColourRun {
  // Neighbouring runs differ in colour and a length is at least 1, so an expected row must not
  // list a run of length 0.
  KxMapColor colour;
  unsigned length;
  bool operator==(const ColourRun& o) const { return colour == o.colour && length == o.length; }
};
std::ostream& operator<<(std::ostream& out, const ColourRun& run) { return out << run.length << " x " << run.colour; }

// Reads kN pixels of four bytes, so the row must hold 256 bytes. Three grey pixels followed by 61
// black ones give {grey, 3}, {black, 61}.
std::vector<ColourRun> Runs(const uint8_t* row) {
  std::vector<ColourRun> runs;
  for (unsigned x = 0; x < kN; ++x) {
    const KxMapColor c(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
    // A new run starts at 0 because the increment below counts this pixel in both cases.
    if (runs.empty() || runs.back().colour != c) runs.push_back({c, 0});
    ++runs.back().length;
  }
  return runs;
}

class KxMapStatisticsGraphsTest : public Kx::Test::RecordingDeviceFixture {
 protected:
  void SetUp() override {
    RecordingDeviceFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so it has to be checked
    // here before the recorder is used.
    if (HasFatalFailure()) return;
    m_loader = std::make_shared<KxMapTextureLoader>(m_recorder, std::make_shared<NullProxyFactory>(),
                                                    std::make_shared<KxMapConf>(configs_default_engine_json));
  }
  void TearDown() override {
    // The loader was given the recorder, so it is released before the base fixture tears down.
    m_loader.reset();
    RecordingDeviceFixture::TearDown();
  }

  // Graphs whose four textures are on the device.
  std::unique_ptr<KxMapStatisticsGraphs> MakeLoaded() {
    auto graphs = std::make_unique<KxMapStatisticsGraphs>(m_loader, kN);
    const auto loaded = [&graphs] {
      return graphs->GraphMemoryTexture()->IsLoaded() && graphs->GraphDataRequestsTexture()->IsLoaded() &&
             graphs->GraphTrafficRequestsTexture()->IsLoaded() && graphs->GraphResourceRequestsTexture()->IsLoaded();
    };
    // Pumps until all four textures are loaded, at most eight times, so a texture that does not
    // load fails the check below instead of hanging the test.
    for (int frame = 0; frame < 8 && !loaded(); ++frame) m_loader->Pump();
    EXPECT_TRUE(loaded());
    return graphs;
  }
  // Texture row y of a graph as read back from the device.
  std::vector<ColourRun> TextureRow(const std::shared_ptr<KxMapTexture>& texture, unsigned y) {
    // Reads back the whole texture for each row asked for; row 63 starts at byte 63 * 64 * 4 =
    // 16128.
    const std::vector<uint8_t> texels = ReadTexture(texture->GetTexture(), kN, kN);
    return Runs(texels.data() + y * kN * 4);
  }

  // One instance serves the whole process, so the tests cannot assume that its counters start at
  // 0.
  KxMapStatistics& m_statistics = *KxMapStatistics::Instance();
  std::shared_ptr<KxMapTextureLoader> m_loader;
};

TEST_F(KxMapStatisticsGraphsTest, ARequestRowStacksAliveThenTheResultsSinceTheLastSample) {
  auto graphs = MakeLoaded();
  m_statistics.LogDataRequestResult(eKxMapRequestResult_Complete);  // before the first sample: counted
  for (int i = 0; i < 3; ++i) m_statistics.LogDataRequestCreated();
  m_statistics.LogDataRequestResult(eKxMapRequestResult_Complete);
  m_statistics.LogDataRequestResult(eKxMapRequestResult_Fail);
  m_statistics.LogTrafficRequestResult(eKxMapRequestResult_NotFound);
  // Read from the counter instead of taken as 3, because requests from outside the test may be
  // alive too.
  const unsigned alive = static_cast<unsigned>(m_statistics.DataPending());
  ASSERT_GE(alive, 3u);
  graphs->Update();

  // The newest sample is the texture's top row.
  EXPECT_EQ(TextureRow(graphs->GraphDataRequestsTexture(), kN - 1),
            (std::vector<ColourRun>{{Named("LightGrey"), alive},
                              {Named("Green"), 2},
                              {KxMapColor(240, 128, 128, 255), 1},
                              {Named("Black"), kN - alive - 3}}));
  EXPECT_EQ(TextureRow(graphs->GraphTrafficRequestsTexture(), kN - 1),
            (std::vector<ColourRun>{{Named("LightSalmon"), 1}, {Named("Black"), kN - 1}}));
  EXPECT_EQ(TextureRow(graphs->GraphDataRequestsTexture(), 0), (std::vector<ColourRun>{{KxMapColor(0, 0, 0, 0), kN}}))
      << "rows not yet sampled are empty";

  // The next sample shows only what came since.
  m_statistics.LogDataRequestResult(eKxMapRequestResult_NotFound);
  // Alive requests are drawn as they stand now, while results are drawn as the difference to the
  // previous sample. The green and the failed run therefore vanish and the grey one stays.
  graphs->Update();
  EXPECT_EQ(TextureRow(graphs->GraphDataRequestsTexture(), kN - 1),
            (std::vector<ColourRun>{{Named("LightGrey"), alive}, {Named("LightSalmon"), 1}, {Named("Black"), kN - alive - 1}}));
  // Balances the three created requests, so later tests find the pending count as it was.
  for (int i = 0; i < 3; ++i) m_statistics.LogDataRequestDestroyed();
}

TEST_F(KxMapStatisticsGraphsTest, MemoryRowsAreMegabytesCutAtTheRowsEnd) {
  auto graphs = MakeLoaded();
  // 70 MB is more than the 64 pixels of a row, so the texture run fills it and leaves no room for
  // other colours.
  m_statistics.LogTexture(70 * kMegabyte);
  graphs->Update();
  EXPECT_EQ(TextureRow(graphs->GraphMemoryTexture(), kN - 1), (std::vector<ColourRun>{{Named("OliveDrab"), kN}}));

  // Counters below 0 draw nothing.
  m_statistics.LogTexture(-140 * kMegabyte);
  // Chosen from the current footprint so that the vertex buffers come to exactly 3 MB, whatever
  // was logged before.
  const long long vboShift = 3 * kMegabyte - m_statistics.GPUVboFootprint();
  m_statistics.LogVbo(vboShift);
  m_statistics.LogTrafficRequestDestroyed();
  // These checks make sure that the texture and traffic counters really are below 0, as the rows
  // below would otherwise prove nothing.
  ASSERT_LT(m_statistics.GPUTextureFootprint(), 0);
  ASSERT_EQ(m_statistics.GPUVboFootprint() / kMegabyte, 3);
  ASSERT_LT(m_statistics.TrafficPending(), 0);
  graphs->Update();
  // The negative texture count takes no pixels, so the vertex buffer run starts at the left edge.
  EXPECT_EQ(TextureRow(graphs->GraphMemoryTexture(), kN - 1),
            (std::vector<ColourRun>{{Named("OrangeRed"), 3}, {Named("Black"), kN - 3}}));
  EXPECT_EQ(TextureRow(graphs->GraphTrafficRequestsTexture(), kN - 1), (std::vector<ColourRun>{{Named("Black"), kN}}));
  // Undoes the shifts: 70 - 140 + 70 = 0 for textures, the same amount back for vertex buffers,
  // and one created request for the one destroyed.
  m_statistics.LogTexture(70 * kMegabyte);
  m_statistics.LogVbo(-vboShift);
  m_statistics.LogTrafficRequestCreated();
}

// Sample k has k mod 50 resource requests alive, so every row tells which
// sample it holds.
TEST_F(KxMapStatisticsGraphsTest, TheTextureShowsTheLatestSamplesOldestFirst) {
  auto graphs = MakeLoaded();
  const std::shared_ptr<KxMapTexture> texture = graphs->GraphResourceRequestsTexture();
  const unsigned base = static_cast<unsigned>(m_statistics.ResourcePending());
  ASSERT_EQ(base, 0u) << "no resource request alive outside the test";
  // Moves the pending count up or down to k mod 50 before sampling. 50 is below the row length of
  // 64, so the length of the first run is not cut off and can be read back as the count.
  auto sample = [&](unsigned k) {
    while (m_statistics.ResourcePending() < k % 50) m_statistics.LogResourceRequestCreated();
    while (m_statistics.ResourcePending() > k % 50) m_statistics.LogResourceRequestDestroyed();
    graphs->Update();
  };
  // Row and height of the resource graph's uploads since `from`: the graphs
  // upload in turn, the resource graph last, as many each.
  auto uploadsOf = [&](size_t from) {
    const auto updates = m_recorder->Updates();
    std::vector<std::vector<unsigned>> uploads;
    // Starts at the last quarter of the new uploads: with 4 of them that is index 3, with 8 it is
    // 6 and 7.
    for (size_t i = from + (updates.size() - from) / 4 * 3; i < updates.size(); ++i)
      uploads.push_back({updates[i].y, updates[i].param.height});
    return uploads;
  };

  for (unsigned k = 1; k < kN; ++k) sample(k);
  size_t before = m_recorder->Updates().size();
  sample(kN);
  // Sample 64 fills the last pixel row and the ring returns to row 0. Memory order and age then
  // agree, so a single upload is enough.
  EXPECT_EQ(uploadsOf(before), (std::vector<std::vector<unsigned>>{{0, kN}})) << "one upload of every row";
  EXPECT_EQ(graphs->GraphResourceRequests().CurrentRow(), 0u);

  before = m_recorder->Updates().size();
  sample(kN + 1);
  // Sample 65 has overwritten row 0, so the oldest is now row 1. Rows 1 to 63 go to the bottom of
  // the texture and row 0 above them, as {y, height} pairs.
  EXPECT_EQ(uploadsOf(before), (std::vector<std::vector<unsigned>>{{0, kN - 1}, {kN - 1, 1}}))
      << "rows 1 to 63 of the pixels, then row 0";
  for (unsigned y = 0; y < kN; ++y) {
    const unsigned k = y + 2;  // samples 2 to 65
    const std::vector<ColourRun> row = TextureRow(texture, y);
    ASSERT_FALSE(row.empty());
    // Samples 50 and 0 mod 50 in general have nothing alive, so their row is one black run of 64.
    // Texture row 63 holds sample 65 and starts with 15.
    EXPECT_EQ(row.front().length, k % 50 == 0 ? kN : k % 50) << "texture row " << y;
  }
  while (m_statistics.ResourcePending() > 0) m_statistics.LogResourceRequestDestroyed();
}

TEST_F(KxMapStatisticsGraphsTest, NewGraphsStartEmptyFromTheCountersAtTheirCreation) {
  auto first = MakeLoaded();
  m_statistics.LogResourceRequestResult(eKxMapRequestResult_Complete);
  first->Update();
  first.reset();
  // Logged between the two graphs, after the last sample of the first and before the second
  // exists; neither this result nor the earlier one may show up in the second.
  m_statistics.LogResourceRequestResult(eKxMapRequestResult_Complete);

  auto second = MakeLoaded();
  for (unsigned y = 0; y < kN; ++y)
    ASSERT_EQ(TextureRow(second->GraphResourceRequestsTexture(), y), (std::vector<ColourRun>{{KxMapColor(0, 0, 0, 0), kN}}));
  second->Update();
  // A black row is a sample that counted nothing, unlike the transparent rows above, which hold no
  // sample.
  EXPECT_EQ(TextureRow(second->GraphResourceRequestsTexture(), kN - 1), (std::vector<ColourRun>{{Named("Black"), kN}}));
}

// A run stops at the row's end, however large its count: 3 + 0xFFFFFFFF
// fills the row rather than wrapping to 2, and later runs draw nothing.
TEST(KxMapStatisticsGraphTest, RunsStopAtTheRowsEndHoweverLargeTheirCount) {
  KxMapStatisticsGraph graph(nullptr, 8);  // no texture: the pixels only
  const KxMapColor red(255, 0, 0, 255), green(0, 255, 0, 255);
  graph.AddSampleComponent(3, red);
  graph.AddSampleComponent(0xFFFFFFFFu, green);
  graph.AddSampleComponent(2, red);
  // Both rows are already full when their sample is finished, so the colour passed here does not
  // show in either.
  graph.FinishSample(green);
  // In the second row 5 green leave room for 3 of the next 5 red, and the last run finds none.
  graph.AddSampleComponent(5, green);
  graph.AddSampleComponent(5, red);
  graph.AddSampleComponent(5, red);
  graph.FinishSample(green);
  const std::vector<uint8_t>& p = graph.Pixels();
  auto pixel = [&p](unsigned row, unsigned x) {
    // Rows lie one after the other with four bytes a pixel: row 1, x 5 starts at (8 + 5) * 4 = 52.
    const uint8_t* c = &p[(row * 8 + x) * 4];
    return KxMapColor(c[0], c[1], c[2], c[3]);
  };
  const KxMapColor rows[2][8] = {{red, red, red, green, green, green, green, green},
                                 {green, green, green, green, green, red, red, red}};
  for (unsigned row = 0; row < 2; ++row)
    for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(pixel(row, x), rows[row][x]) << row << ", " << x;
  EXPECT_EQ(graph.CurrentRow(), 2u);
}

}  // namespace
