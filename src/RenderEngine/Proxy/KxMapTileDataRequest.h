#pragma once
// A request for one kind of data of one tile, carrying the data version that
// the source reports and the tile builder forwards to later requests.
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxMapTile;
class KxMapTileId;

class KxMapTileDataRequest : public KxMapDataRequest {
 public:
  virtual const KxMapTileId& GetTileId() const = 0;
  // Set before the request is handed out or by its single producer: no lock.
  virtual void SetVersion(const std::string& version) { m_version = version; }
  virtual std::optional<std::string> GetVersion() const { return m_version; }

 protected:
  // Sets the tile's state of the kind as a completion reports it: Complete
  // loaded, NotFound not found, Fail failed (refused when the server refused
  // this request). Nothing for a dead tile or any other result.
  void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result) const;
  // The same for an outcome the request has gathered from several answers,
  // with its own refusal mark.
  static void SetTileStateFor(const std::weak_ptr<KxMapTile>& tile, eTileDataType kind, eKxMapRequestResult result,
                              bool refusedByServer);

 private:
  std::optional<std::string> m_version;
};
