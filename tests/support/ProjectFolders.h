#pragma once
// Where this build's sources and build tree are. Only ProjectFolders.cpp is
// compiled with the paths, so no other object holds a path of this clone and
// the compiler cache serves a clone at another path what an earlier clone
// compiled.
#include <string>

namespace Kx {
namespace Test {

// The source root: resources/, tools/render/, docs/, tests/data/, ...
std::string SourceFolder();
// The build tree: tools/render/velmara_render, tests/hostlife, ...
std::string BuildFolder();

}  // namespace Test
}  // namespace Kx
