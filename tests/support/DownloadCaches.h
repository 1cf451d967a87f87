#pragma once
// The download caches of the render command's scene.

namespace Kx {
namespace Test {

// Removes what the previous run kept in the scene's download cache folder,
// so that every tile comes over HTTP. Only after a run: the folder is fixed
// at its first reading, which must come after the scene has set it.
void EmptyDownloadCaches();

}  // namespace Test
}  // namespace Kx
