#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

std::string SourceFolder() { return VELMARA_SOURCE_DIR; }

std::string BuildFolder() { return VELMARA_BINARY_DIR; }

}  // namespace Test
}  // namespace Kx
