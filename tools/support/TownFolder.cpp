#include "support/TownFolder.h"

namespace Kx {
namespace Tools {

std::string TownFolder() { return VELMARA_TOWN_DIR; }

std::string TownGenerator() { return VELMARA_TOWNGEN; }

}  // namespace Tools
}  // namespace Kx
