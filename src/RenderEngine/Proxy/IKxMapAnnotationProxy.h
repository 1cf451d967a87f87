#pragma once
// The source of the annotations of tiles.
#include <memory>

class KxMapAnnotationData;

class IKxMapAnnotationProxy {
 public:
  virtual ~IKxMapAnnotationProxy() = default;
  virtual void RequestTile(const std::shared_ptr<KxMapAnnotationData>& request) = 0;
  virtual void CancelRequest(const std::shared_ptr<KxMapAnnotationData>& request) = 0;
};
