#pragma once
// One scrolling bar graph of N x N RGBA pixels. Each sample is one row: runs
// of colour from the row's left end, one pixel per unit, cut off at N, the
// rest of the row black. The texture shows the N latest samples, the oldest
// in texture row 0 and the newest in row N - 1; the pixels keep them in
// rows used round-robin, so each sample uploads at most two row ranges.
//
// Rendering thread only.
#include <cstdint>
#include <memory>
#include <vector>

class KxMapColor;
class KxMapTexture;
class KxMapTextureLoader;

class KxMapStatisticsGraph {
 public:
  static const unsigned kBytesPerPixel = 4;

  // Registers the zeroed pixels as a texture with the loader.
  KxMapStatisticsGraph(std::shared_ptr<KxMapTextureLoader> loader, unsigned size);
  KxMapStatisticsGraph(const KxMapStatisticsGraph&) = delete;
  KxMapStatisticsGraph& operator=(const KxMapStatisticsGraph&) = delete;

  // Colours the next `count` pixels of the current row, as far as the row
  // reaches: any count past the row's end stops there.
  void AddSampleComponent(unsigned count, const KxMapColor& colour);
  // Blackens the rest of the row, moves on to the next row and uploads the
  // rows in age order. The colour is not used.
  void FinishSample(const KxMapColor& colour);

  const std::shared_ptr<KxMapTexture>& Texture() const { return m_texture; }
  unsigned Size() const { return m_size; }
  // The pixel rows, row r at r·N·4.
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }
  unsigned CurrentRow() const { return m_currentRow; }

 private:
  // Uploads `rows` pixel rows from `first` to texture row `y`.
  void Upload(unsigned first, unsigned rows, unsigned y);

  const unsigned m_size;
  std::vector<uint8_t> m_pixels;
  std::shared_ptr<KxMapTexture> m_texture;
  size_t m_rowOffset = 0;
  unsigned m_currentRow = 0;
  unsigned m_fill = 0;
};
