/*
 * Draws the engine counters as one new row in each of four graphs per Update. Memory and pending
 * requests are drawn as they stand, while request results are running totals drawn as the
 * difference from m_previous, the snapshot of the last Update.
 */
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"

#include <string>

#include "RenderEngine/Config/KxMapColor.h"

namespace {

// The pixels a counter draws: none below 0, else its low 32 bits.
unsigned Run(int64_t count) { return count > 0 ? static_cast<uint32_t>(count) : 0; }

// Megabytes of a byte counter.
unsigned Megabytes(int64_t bytes) { return Run(bytes / (int64_t(1) << 20)); }

struct Colours {
  KxMapColor textures{std::string("OliveDrab")};
  KxMapColor buffers{std::string("OrangeRed")};
  KxMapColor alive{std::string("LightGrey")};
  KxMapColor dataComplete{std::string("Green")};
  KxMapColor complete{std::string("LightGreen")};
  KxMapColor fail{std::string("LightCoral")};
  KxMapColor notFound{std::string("LightSalmon")};
  KxMapColor black{std::string("Black")};
};

// Built on the first call and kept, so the colour names are not parsed again for each sample.
const Colours& GetColours() {
  static const Colours colours;
  return colours;
}

// One row of a request graph: alive, then the results since the previous
// sample.
template <typename Alive, typename Results>
void AddRequests(KxMapStatisticsGraph& graph, const KxMapStatistics& now, const KxMapStatistics& before,
                 Alive alive, Results results, const KxMapColor& completeColour) {
  const Colours& c = GetColours();
  // A total that went from 115 to 120 draws 5 pixels; one that fell draws none, since Run cuts
  // negative differences to 0.
  auto since = [&](eKxMapRequestResult result) { return Run((now.*results)(result) - (before.*results)(result)); };
  graph.AddSampleComponent(Run((now.*alive)()), c.alive);
  graph.AddSampleComponent(since(eKxMapRequestResult_Complete), completeColour);
  graph.AddSampleComponent(since(eKxMapRequestResult_Fail), c.fail);
  graph.AddSampleComponent(since(eKxMapRequestResult_NotFound), c.notFound);
  graph.FinishSample(c.black);
}

}  // namespace

// Starting from the present counters keeps results from before construction out of the first row.
KxMapStatisticsGraphs::KxMapStatisticsGraphs(const std::shared_ptr<KxMapTextureLoader>& loader, unsigned size)
    : m_previous(KxMapStatistics::Instance()->Snapshot()),
      m_memory(loader, size),
      m_dataRequests(loader, size),
      m_trafficRequests(loader, size),
      m_resourceRequests(loader, size) {}

void KxMapStatisticsGraphs::Update() {
  // All four graphs read this one snapshot, which also becomes m_previous, so a result counted
  // during the update falls into the next row instead of being lost.
  const KxMapStatistics now = KxMapStatistics::Instance()->Snapshot();
  const Colours& c = GetColours();
  // Whole megabytes, rounded down: 2,500,000 bytes draw 2 pixels.
  m_memory.AddSampleComponent(Megabytes(now.GPUTextureFootprint()), c.textures);
  m_memory.AddSampleComponent(Megabytes(now.GPUVboFootprint()), c.buffers);
  m_memory.FinishSample(c.black);
  AddRequests(m_dataRequests, now, m_previous, &KxMapStatistics::DataPending, &KxMapStatistics::DataResults,
              c.dataComplete);
  AddRequests(m_trafficRequests, now, m_previous, &KxMapStatistics::TrafficPending,
              &KxMapStatistics::TrafficResults, c.complete);
  AddRequests(m_resourceRequests, now, m_previous, &KxMapStatistics::ResourcePending,
              &KxMapStatistics::ResourceResults, c.complete);
  // Must come after the three request graphs, which still need the older snapshot.
  m_previous = now;
}
