#pragma once
// The statistics graphs of one view: size x size textures to which every
// update adds one column of the engine's counters.
#include <memory>

class KxMapTextureLoader;

class KxMapStatisticsGraphs {
 public:
  KxMapStatisticsGraphs(const std::shared_ptr<KxMapTextureLoader>&, unsigned size) : m_size(size) {}
  KxMapStatisticsGraphs(const KxMapStatisticsGraphs&) = delete;
  KxMapStatisticsGraphs& operator=(const KxMapStatisticsGraphs&) = delete;

  // Samples the statistics once.
  void Update() {}
  unsigned Size() const { return m_size; }

 private:
  unsigned m_size;
};
