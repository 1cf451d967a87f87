/*
 * Turns the result of a model file request into a loaded model. The bytes go to the model first,
 * then the model is told that loading has ended, and the base class completes the request last.
 */
#include "RenderEngine/Proxy/KxMap3DModelData.h"

#include "RenderEngine/Model/KxMapModel.h"
#include "foundation/Log.h"

KX_LOG_INIT();

KxMap3DModelData::KxMap3DModelData(const std::string& name, const std::shared_ptr<KxMapModel>& model,
                                   const std::shared_ptr<KxMapTextureLoader>& loader)
    : KxMapResourceData(name), m_model(model), m_loader(loader) {}

KxMap3DModelData::KxMap3DModelData(const char* name, const std::shared_ptr<KxMapModel>& model,
                                   const std::shared_ptr<KxMapTextureLoader>& loader)
    : KxMapResourceData(name), m_model(model), m_loader(loader) {}

void KxMap3DModelData::SetRequestResult(eKxMapRequestResult result) {
  if (result == eKxMapRequestResult_Complete) {
    const KxMapResource resource = GetResource();
    // The loader may be gone by now, in which case lock() passes a null pointer on. Without a
    // model the bytes are ignored and the result stays Complete.
    if (m_model && !m_model->AddBinaryData(m_loader.lock(), resource.data.get(), resource.length)) {
      KX_LOG_HERE(Kx::Foundation::LogLevel_Warning)
          << "Model file is damaged; what was read before the fault is used.\n"
          << "Model name:" << GetResourceName();
      RefuseResource();
      result = eKxMapRequestResult_Fail;
    }
  } else if (result == eKxMapRequestResult_Fail || result == eKxMapRequestResult_NotFound) {
    KX_LOG_HERE(Kx::Foundation::LogLevel_Warning) << "Model cannot be found and will not be loaded.\n"
                                                  << "Model name:" << GetResourceName();
  }
  // Runs whatever the result, so a model whose file was missing or damaged ends its loading too.
  if (m_model) m_model->SetLoadEnded();
  KxMapResourceData::SetRequestResult(result);
}
