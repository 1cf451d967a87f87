#pragma once
// A view's show flags.
#include <cstdint>

// The show flags condensed into bits, passed with every tile request: bit n
// set when flag n is shown.
using ViewShowConfigMask = uint32_t;
