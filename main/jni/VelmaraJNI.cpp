// The library's load entry and the engine natives' process-wide state.
#include "main/jni/VelmaraJNI.h"

#include <jni.h>

#include <mutex>

#include "main/jni/JniFrame.h"

namespace VelmaraJNI {

namespace {

struct RenderInterfaceSlot {
  std::mutex m_mutex;
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

// Never destroyed: the GL driver may be gone by the time exit handlers run.
RenderInterfaceSlot& Slot() {
  static RenderInterfaceSlot* const slot = new RenderInterfaceSlot;
  return *slot;
}

}  // namespace

std::shared_ptr<Kx::Graphics::RenderInterface> GetOrCreateRenderInterface(
    const std::function<std::shared_ptr<Kx::Graphics::RenderInterface>()>& make) {
  RenderInterfaceSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.m_mutex);
  if (!slot.m_renderInterface) slot.m_renderInterface = make();
  return slot.m_renderInterface;
}

std::shared_ptr<Kx::Graphics::RenderInterface> GetRenderInterface() {
  RenderInterfaceSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.m_mutex);
  return slot.m_renderInterface;
}

}  // namespace VelmaraJNI

// Binds nothing and caches nothing: natives are found by their exported
// names, and every call looks its classes and ids up anew.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  SCOPE_LOG("OnLoad");
  return JNI_VERSION_1_4;
}
