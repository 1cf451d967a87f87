#pragma once
// The statistics graphs of one view: four graphs of the engine counters, one
// row per Update. Memory: texture megabytes ("OliveDrab") then buffer
// megabytes ("OrangeRed"). Data, traffic and resource requests: those alive
// ("LightGrey"), then the results since the last sample: complete ("Green"
// for data, "LightGreen" for the others), failed ("LightCoral") and not found
// ("LightSalmon"). A counter or difference below 0 draws nothing.
//
// The canvas keeps the graphs while its view shows them, so switching them
// on again starts from black graphs. Rendering thread only.
#include <memory>

#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraph.h"

class KxMapTextureLoader;

class KxMapStatisticsGraphs {
 public:
  KxMapStatisticsGraphs(const std::shared_ptr<KxMapTextureLoader>& loader, unsigned size);
  KxMapStatisticsGraphs(const KxMapStatisticsGraphs&) = delete;
  KxMapStatisticsGraphs& operator=(const KxMapStatisticsGraphs&) = delete;

  // Samples the counters once, into one row of each graph.
  void Update();
  unsigned Size() const { return m_memory.Size(); }

  const std::shared_ptr<KxMapTexture>& GraphMemoryTexture() const { return m_memory.Texture(); }
  const std::shared_ptr<KxMapTexture>& GraphDataRequestsTexture() const { return m_dataRequests.Texture(); }
  const std::shared_ptr<KxMapTexture>& GraphTrafficRequestsTexture() const { return m_trafficRequests.Texture(); }
  const std::shared_ptr<KxMapTexture>& GraphResourceRequestsTexture() const { return m_resourceRequests.Texture(); }
  const KxMapStatisticsGraph& GraphMemory() const { return m_memory; }
  const KxMapStatisticsGraph& GraphDataRequests() const { return m_dataRequests; }
  const KxMapStatisticsGraph& GraphTrafficRequests() const { return m_trafficRequests; }
  const KxMapStatisticsGraph& GraphResourceRequests() const { return m_resourceRequests; }

 private:
  KxMapStatistics m_previous;
  KxMapStatisticsGraph m_memory;
  KxMapStatisticsGraph m_dataRequests;
  KxMapStatisticsGraph m_trafficRequests;
  KxMapStatisticsGraph m_resourceRequests;
};
