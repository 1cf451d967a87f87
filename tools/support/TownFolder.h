#pragma once
// Where the build put the synthetic town: its vector tiles and manifest.json
// (support/TownManifest.h). The town is generated at build time into the
// build tree; a target that links velmara_town has it made first and gets its
// folder here.
#include <string>

#ifndef VELMARA_TOWN_DIR
#error "link velmara_town to use the town's folder"
#endif

namespace Kx {
namespace Tools {

inline std::string TownFolder() { return VELMARA_TOWN_DIR; }

}  // namespace Tools
}  // namespace Kx
