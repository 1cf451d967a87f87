#pragma once
// The request for one binary 3D model file; its bytes fill the model.
#include <memory>
#include <string>

#include "RenderEngine/Proxy/KxMapResourceData.h"

class KxMapModel;
class KxMapTextureLoader;

class KxMap3DModelData : public KxMapResourceData {
 public:
  KxMap3DModelData(const std::string& name, const std::shared_ptr<KxMapModel>& model,
                   const std::shared_ptr<KxMapTextureLoader>& loader);
  KxMap3DModelData(const char* name, const std::shared_ptr<KxMapModel>& model,
                   const std::shared_ptr<KxMapTextureLoader>& loader);

  // Complete hands the bytes to the model; bytes that are no model data are
  // logged and complete the request with Fail. A missing model file is
  // logged and leaves the model empty. Then completes the request.
  void SetRequestResult(eKxMapRequestResult result) override;

 private:
  const std::shared_ptr<KxMapModel> m_model;
  // Weak: the loader owns the data sources this request is queued at.
  const std::weak_ptr<KxMapTextureLoader> m_loader;
};
