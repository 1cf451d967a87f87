#pragma once
// What a text asks of the glyph atlas: its code points in one face, style
// and size. A text the atlas refused keeps its request, so that it is asked
// again once the atlas could hold it (KxMapGlyphServer::CouldHold).
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"

struct KxMapGlyphRequest {
  std::basic_string<unsigned int> text;
  std::string face;
  eKxMapFontStyle style = eKxMapFontStyle_Regular;
  unsigned int fontSize = 0;
};
