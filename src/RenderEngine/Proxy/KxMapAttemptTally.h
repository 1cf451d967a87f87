#pragma once
// The answers to one attempt at a tile's kind that comes in parts (the
// images of a raster tile, the landmark blocks a tile names), which set the
// kind once, after the last part has answered. A failed part makes the
// attempt failed, whatever the others got: its retry may bring it. The
// attempt counts refused only when every failed part was refused: any other
// failure (no answer, a server error, bytes that are no image) may pass, so
// the tile is not given up on. Otherwise a part not found makes the attempt
// not found, and else it is complete. Its owner's lock guards it.
#include <cstddef>

#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxMapAttemptTally {
 public:
  // Notes the answer of one part of `parts`; true when it was the last one.
  // Answers past the last change nothing: the attempt has been counted.
  bool Note(eKxMapRequestResult result, bool refused, size_t parts);
  // What the attempt came to, once every part has answered.
  eKxMapRequestResult Result() const;
  bool Refused() const { return m_failures > 0 && m_refusals == m_failures; }

 private:
  size_t m_answers = 0;
  size_t m_failures = 0;
  size_t m_refusals = 0;  // of the failures
  bool m_notFound = false;
};
