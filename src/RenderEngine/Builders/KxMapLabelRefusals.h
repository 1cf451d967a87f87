#pragma once
// Which of a label builder's labels the glyph atlas refused cells, and how
// many cells it had free just before each of them asked. A refused label
// asks no more in that builder; its tile asks for the kind again through a
// new builder only once more cells are free than that (KxMapTile's
// NoteRefusedLabels and TakeRefusedLabels). The count comes from before the
// asking, not from the delivery: what changed in between (uploads done,
// other builds, a clear) says nothing of whether the label fits, and a
// count below what the atlas settles at asks again and again for ever,
// one above it never. Every label kind keeps its refusals this way.
#include <cstddef>
#include <functional>
#include <vector>

class KxMapGlyphServer;

class KxMapLabelRefusals {
 public:
  // Makes room for `count` labels; those added are not refused.
  void Resize(size_t count);
  bool Refused(size_t index) const;
  // Counts the atlas's free cells, then asks for the glyphs of label
  // `index` through `ask`, which says whether it got them; false when it
  // was refused.
  bool Ask(size_t index, const KxMapGlyphServer& server, const std::function<bool()>& ask);
  // Some label was refused.
  bool Any() const;
  // The most cells free just before a refused label asked: with more free
  // than this, every refused label may fit. 0 when none was refused.
  int FreeCellsBefore() const;

 private:
  // By label: the free cells counted before it was refused, -1 while not.
  std::vector<int> m_freeCellsBefore;
};
