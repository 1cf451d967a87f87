#pragma once
// Which of a label builder's labels the glyph atlas refused cells, and what
// each of them asked for. A refused label asks no more in that builder; its
// tile asks for the kind again through a new builder once the atlas could
// hold one of them (KxMapTile's NoteRefusedLabels and TakeRefusedLabels,
// KxMapGlyphServer::CouldHold). Whether a label fits depends on the glyphs
// it still lacks as much as on the cells free: a glyph another label
// brought since counts as a cell, and a name that can never fit is never
// asked again. Every label kind keeps its refusals this way.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RenderEngine/Text/KxMapGlyphRequest.h"

class KxMapLabelRefusals {
 public:
  using Requests = std::vector<KxMapGlyphRequest>;

  // Makes room for `count` labels; those added are not refused.
  void Resize(size_t count);
  bool Refused(size_t index) const;
  // Asks for the glyphs of label `index` through `ask`, which says whether
  // it got them; false, with `request` kept, when it was refused.
  bool Ask(size_t index, const KxMapGlyphRequest& request, const std::function<bool()>& ask);
  // Some label was refused.
  bool Any() const;
  // What the refused labels asked for; empty when none was refused.
  std::shared_ptr<const Requests> RefusedRequests() const;

 private:
  // By label: what it asked for when it was refused, none while not.
  std::vector<std::optional<KxMapGlyphRequest>> m_refused;
};
