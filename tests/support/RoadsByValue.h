#pragma once
// A vector tile service whose answer depends on one value of the request,
// as a service answers in the language or style a parameter asks for: each
// tile "<level>/<row from the north>/<column>" holds one road across its
// middle, running east-west where the query holds the parameter with the
// value it names, north-south for any other value or none.
//
//   server.SetHandler("/v/", Kx::Test::RoadsByValue("lang", "en"));
//   // "/v/15/11/7?lang=en": east-west; "/v/15/11/7?lang=de": north-south
#include <string>

#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

// The tile's bytes: its road east-west or north-south.
std::string RoadTile(unsigned level, unsigned row, unsigned column, bool eastWest);

// Answers RoadTile for the path's last three numbers; 404 when it has none.
Tools::TileServer::Handler RoadsByValue(const std::string& parameter, const std::string& eastWestValue);

}  // namespace Test
}  // namespace Kx
