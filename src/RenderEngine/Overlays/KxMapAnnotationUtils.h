#pragma once
// The engine's registry of annotation and canvas-model handles, shared with
// every view. One 32-bit counter issues every handle of both types (first 1,
// never reused, never reset); each kind of object has its own map from handle
// to a weak reference, so the registry never keeps an object alive, and a map
// back from the object's address to its handles, so that picking and clearing
// a layer find each handle without a walk. A handle whose object is gone, or
// that names another kind, is absent for every operation; such entries stay
// until their handle is destroyed.
//
// Host threads and the rendering thread use it at once. Each single-map
// operation holds the mutex throughout; the fan-outs (SetEnabled, SetDrawMe,
// SetLocation) and the list lookup are sequences of them, and the objects'
// own setters run after the mutex is released. Nothing else is locked while
// it is held, so it may be taken under the engine's view lock.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "RenderEngine/IKxMapEngine.h"

class KxMapAnnotation2D;
class KxMapAnnotation3D;
class KxMapAnnotationModel;
class KxMapAnnotationScreen;
class KxMapBillboardLabelBuilder;
class KxMapCullObject;
namespace Kx {
namespace math {
class DM5Position;
}
namespace openGLMap {
class Model;
}
}  // namespace Kx

class KxMapAnnotationUtils {
 public:
  using AnnotationId = const IKxMapEngine::Annotation*;
  using CanvasModelId = const IKxMapEngine::KxCanvasModel*;

  KxMapAnnotationUtils() = default;
  // A registry that has issued `lastIssued` handles already.
  explicit KxMapAnnotationUtils(uint32_t lastIssued) : m_counter(lastIssued) {}
  KxMapAnnotationUtils(const KxMapAnnotationUtils&) = delete;
  KxMapAnnotationUtils& operator=(const KxMapAnnotationUtils&) = delete;

  // A new handle for the object, even an empty one (whose handle then reads
  // as expired). Null, with an Error line, once all 2^32 - 1 values are
  // issued: a value is never handed out twice.
  AnnotationId CreateAnnotationId(const std::shared_ptr<KxMapAnnotation2D>& annotation);
  AnnotationId CreateAnnotationId(const std::shared_ptr<KxMapAnnotation3D>& annotation);
  AnnotationId CreateAnnotationId(const std::shared_ptr<KxMapAnnotationModel>& annotation);
  AnnotationId CreateAnnotationId(const std::shared_ptr<KxMapAnnotationScreen>& annotation);
  AnnotationId CreateAnnotationId(const std::shared_ptr<KxMapBillboardLabelBuilder>& label);
  CanvasModelId CreateCanvasModelId(const std::shared_ptr<Kx::openGLMap::Model>& model);

  // The live object of that kind behind a handle, else empty.
  std::shared_ptr<KxMapAnnotation2D> IdToAnnotation2D(AnnotationId id) const;
  std::shared_ptr<KxMapAnnotation3D> IdToAnnotation3D(AnnotationId id) const;
  std::shared_ptr<KxMapAnnotationModel> IdToAnnotationModel(AnnotationId id) const;
  std::shared_ptr<KxMapAnnotationScreen> IdToAnnotationScreen(AnnotationId id) const;
  std::shared_ptr<KxMapBillboardLabelBuilder> IdToAnnotationBillboardLabel(AnnotationId id) const;
  // The live screen annotations among the handles, in their order: handles
  // of other kinds and unknown or expired ones drop out, a repeated handle
  // gives its annotation again.
  std::list<std::shared_ptr<KxMapAnnotationScreen>> IdToAnnotationScreen(const std::list<AnnotationId>& ids) const;

  // The object's handle (the first issued of those still live), or null.
  AnnotationId Annotation2DToId(const std::shared_ptr<KxMapAnnotation2D>& annotation) const;
  AnnotationId Annotation3DToId(const std::shared_ptr<KxMapAnnotation3D>& annotation) const;
  AnnotationId AnnotationModelToId(const std::shared_ptr<KxMapAnnotationModel>& annotation) const;
  AnnotationId AnnotationScreenToId(const std::shared_ptr<KxMapAnnotationScreen>& annotation) const;
  AnnotationId AnnotationBillboardLabelToId(const std::shared_ptr<KxMapBillboardLabelBuilder>& label) const;

  // Forget a handle (the object itself is not touched); true when it was
  // registered. Annotation handles and canvas-model handles are kept apart.
  bool DestroyAnnotationId(AnnotationId id);
  bool DestroyCanvasModelId(CanvasModelId id);

  // The enabled and draw flags are independent switches: an annotation is
  // drawn only when both are on. Each reaches whatever kind the handle
  // names (for the culled kinds, their cull object); true when one did.
  bool SetEnabled(AnnotationId id, bool enabled);
  bool EnableAnnotation(AnnotationId id) { return SetEnabled(id, true); }
  bool DisableAnnotation(AnnotationId id) { return SetEnabled(id, false); }
  bool SetDrawMe(AnnotationId id, bool drawMe);
  bool UnhideAnnotation(AnnotationId id) { return SetDrawMe(id, true); }
  bool HideAnnotation(AnnotationId id) { return SetDrawMe(id, false); }
  // Moves a 3D annotation, a screen annotation or a billboard label; 2D
  // annotations (placed in pixels) and model annotations do not move here.
  bool SetLocation(AnnotationId id, const Kx::math::DM5Position& position);

 private:
  // Orders handles by their numeric value.
  struct HandleLess {
    bool operator()(const void* a, const void* b) const {
      return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
  };
  // The handles of one kind of annotation both ways. An entry keeps the
  // object's address, so that destroying a handle whose object is gone
  // still finds its way back.
  template <typename T>
  struct Entry {
    std::weak_ptr<T> object;
    const T* address;
  };
  template <typename T>
  struct Kind {
    std::map<AnnotationId, Entry<T>, HandleLess> byHandle;
    // An address may carry several handles: a handle whose object is gone
    // stays until destroyed, and a new object may take the same address.
    // Hashed, so that the lookups of a layer's icons stay flat as it grows.
    std::unordered_multimap<const T*, AnnotationId> byAddress;
  };

  // The setters one flag reaches on each kind.
  struct FlagSetters;
  bool SetFlag(AnnotationId id, bool value, const FlagSetters& setters);

  // The next handle value, null once all are issued; the mutex is held.
  const void* IssueLocked();
  template <typename T>
  AnnotationId Create(Kind<T>& kind, const std::shared_ptr<T>& object);
  template <typename T>
  std::shared_ptr<T> Find(const Kind<T>& kind, AnnotationId id) const;
  template <typename T>
  AnnotationId Reverse(const Kind<T>& kind, const T* object) const;
  // Removes the handle from the kind; the mutex is held.
  template <typename T>
  bool DestroyLocked(Kind<T>& kind, AnnotationId id);

  std::map<CanvasModelId, std::weak_ptr<Kx::openGLMap::Model>, HandleLess> m_canvasModels;
  Kind<KxMapAnnotation2D> m_annotations2D;
  Kind<KxMapAnnotation3D> m_annotations3D;
  Kind<KxMapAnnotationModel> m_annotationModels;
  Kind<KxMapAnnotationScreen> m_annotationsScreen;
  Kind<KxMapBillboardLabelBuilder> m_billboardLabels;
  uint32_t m_counter = 0;
  mutable std::mutex m_mutex;
};
