// scale_bar_starts: only the scale bar's rounding is called, so the scale
// bar's unit is the first of the core library the linker takes, and its
// static topic is constructed before any other unit's statics.
#include <cstdio>

#include "RenderEngine/Overlays/KxMapScale.h"

int main() {
  const float rounded = KxMapScale::Round(37.0f);
  std::printf("Round(37) = %g\n", rounded);
  return rounded == 20.0f ? 0 : 1;
}
