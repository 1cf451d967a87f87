#pragma once
// Writes the town's imagery and heightmaps (see support/TownImagery.h).
#include <string>

#include "towngen/TownPlan.h"

namespace Kx {
namespace Tools {

// False, with the reason in `error`, when a file cannot be written. Returns
// the number of files written in `files`.
bool WriteTownImagery(const TownPlan& plan, const std::string& folder, size_t* files, std::string* error);

}  // namespace Tools
}  // namespace Kx
