#pragma once
// Where the build put the synthetic town: its vector tiles and manifest.json
// (support/TownManifest.h). The town is generated at build time into the
// build tree; a target that links velmara_town has it made first and gets its
// folder here. Only TownFolder.cpp is compiled with the paths, so no other
// object holds a path of this clone.
#include <string>

namespace Kx {
namespace Tools {

std::string TownFolder();
// The program that generates the town (velmara_towngen).
std::string TownGenerator();

}  // namespace Tools
}  // namespace Kx
