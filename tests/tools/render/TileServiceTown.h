#pragma once
// The town as the tile-service scenes draw it: from its vector and traffic
// services alone, as the render command's --vector-url and --traffic-url
// give them, and the files those services serve.
#include <string>

#include "render/RenderScene.h"

namespace Kx {
namespace Test {

// The town's default view without its landmarks: what the vector and
// traffic services alone draw.
std::string TownViewOfVectorAndTraffic();
// The town's centre, where its avenue has traffic, without the host's
// objects, on a small picture.
Tools::RenderOptions SmallTownCentre();
// The bytes of the file; `found` says whether it could be opened.
std::string ReadFile(const std::string& path, bool* found);

}  // namespace Test
}  // namespace Kx
