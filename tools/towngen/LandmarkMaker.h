#pragma once
// Writes the town's landmark blocks and their texture (support/TownLandmarks.h).
#include <string>

#include "KxBuildingModelProto.pb.h"
#include "support/TownLandmarks.h"

namespace Kx {
namespace Tools {

// The buildings of one block cell, about the cell's centre.
KxBuildingModelProto::BuildingBlock MakeTownLandmarkBlock(const TownLandmarkBlock& block);

// Writes every block the manifest's tiles name, but for the missing one, and
// the texture, below `folder`/landmark; counts the files in `files`.
bool WriteTownLandmarks(const TownManifest& manifest, const std::string& folder, size_t* files, std::string* error);

}  // namespace Tools
}  // namespace Kx
