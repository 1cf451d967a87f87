/*
 * Hands out opaque handles for annotations and labels and finds the objects again in both
 * directions. Each kind has a map from handle to entry and one from address to handle, filled by
 * Create and emptied by DestroyLocked, while one counter numbers them all. Entries refer to their
 * objects weakly, so a handle may outlive its object and then finds nothing. The setters look a
 * handle up in several kinds in turn and pass the value to whatever is found. One mutex guards the
 * maps and the counter, and methods ending in Locked expect it to be held.
 */
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"

#include <limits>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;

KX_LOG_INIT();
static Kx::Foundation::Topic s_registryTopic("KxMapAnnotationUtils");

namespace {

// Null when there is no presentation or it carries no cull object. The callers then skip the
// setter.
KxMapCullObject* CullObjectOf(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  return presentation ? presentation->CullObjectModel().get() : nullptr;
}

}  // namespace

// The member functions that switch one flag, so that SetFlag is written once for both flags. The
// cullObject entry serves 3D annotations as well as billboard labels, whose flags are set on their
// cull objects.
struct KxMapAnnotationUtils::FlagSetters {
  void (KxMapAnnotation2D::*annotation2D)(bool);
  void (KxMapCullObject::*cullObject)(bool);
  void (KxMapAnnotationModel::*model)(bool);
  void (KxMapAnnotationScreen::*screen)(bool);
};

const void* KxMapAnnotationUtils::IssueLocked() {
  // At the limit no handle is given. Going on would wrap the counter to 0, which is the null
  // handle, and then repeat numbers that may still be in use.
  if (m_counter == std::numeric_limits<uint32_t>::max()) {
    KX_LOG(s_registryTopic, LogLevel_Error) << "All " << m_counter
                                            << " annotation handles are issued; refusing to create another";
    return nullptr;
  }
  // Incremented before use, so the first handle is 1 and null can stand for failure. The value is
  // a number in the form of a pointer and must not be dereferenced. Destroying a handle does not
  // give its number back, so an old handle does not come to mean a newer object.
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(++m_counter));
}

template <typename T>
KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::Create(Kind<T>& kind, const std::shared_ptr<T>& object) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto id = static_cast<AnnotationId>(IssueLocked());
  if (!id) return nullptr;
  // The plain address is kept beside the weak pointer because an expired weak pointer no longer
  // yields it, and DestroyLocked needs it to find the reverse entry.
  kind.byHandle.emplace(id, Entry<T>{object, object.get()});
  // A null object still gets a handle, but no reverse entry, and looking that handle up gives
  // null. An object registered twice has two handles at one address.
  if (object) kind.byAddress.emplace(object.get(), id);
  return id;
}

template <typename T>
std::shared_ptr<T> KxMapAnnotationUtils::Find(const Kind<T>& kind, AnnotationId id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = kind.byHandle.find(id);
  // Null means either an unknown handle or an object that is gone. The lock turns the weak
  // reference into an owning one, so the result stays alive after the mutex is released.
  return it == kind.byHandle.end() ? nullptr : it->second.object.lock();
}

template <typename T>
KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::Reverse(const Kind<T>& kind, const T* object) const {
  if (!object) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  // A live entry at this address is this object; an expired one was an
  // earlier object there. Of several live ones the first issued answers.
  AnnotationId found = nullptr;
  // Suppose handles 3, 5 and 9 are filed at one address and the object of 3 has died: 3 is
  // skipped, and 5 is returned as the earlier of the live ones.
  const auto range = kind.byAddress.equal_range(object);
  for (auto it = range.first; it != range.second; ++it) {
    const auto entry = kind.byHandle.find(it->second);
    if (entry == kind.byHandle.end() || entry->second.object.expired()) continue;
    if (!found || HandleLess()(it->second, found)) found = it->second;
  }
  return found;
}

template <typename T>
bool KxMapAnnotationUtils::DestroyLocked(Kind<T>& kind, AnnotationId id) {
  const auto entry = kind.byHandle.find(id);
  if (entry == kind.byHandle.end()) return false;
  // The reverse entry goes first, since its address is read from the entry that is erased below.
  // For a handle made from null the range is empty.
  const auto range = kind.byAddress.equal_range(entry->second.address);
  for (auto it = range.first; it != range.second; ++it) {
    // Only the pair with this handle is removed, as other handles may share the address. The loop
    // must stop there because the erase makes the iterator invalid.
    if (it->second == id) {
      kind.byAddress.erase(it);
      break;
    }
  }
  kind.byHandle.erase(entry);
  return true;
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::CreateAnnotationId(
    const std::shared_ptr<KxMapAnnotation2D>& annotation) {
  return Create(m_annotations2D, annotation);
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::CreateAnnotationId(
    const std::shared_ptr<KxMapAnnotation3D>& annotation) {
  return Create(m_annotations3D, annotation);
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::CreateAnnotationId(
    const std::shared_ptr<KxMapAnnotationModel>& annotation) {
  return Create(m_annotationModels, annotation);
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::CreateAnnotationId(
    const std::shared_ptr<KxMapAnnotationScreen>& annotation) {
  return Create(m_annotationsScreen, annotation);
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::CreateAnnotationId(
    const std::shared_ptr<KxMapBillboardLabelBuilder>& label) {
  return Create(m_billboardLabels, label);
}

KxMapAnnotationUtils::CanvasModelId KxMapAnnotationUtils::CreateCanvasModelId(
    const std::shared_ptr<Kx::openGLMap::Model>& model) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Canvas models draw from the same counter, so their numbers do not collide with annotation
  // handles. They have no address map and therefore no way back from model to handle.
  const auto id = static_cast<CanvasModelId>(IssueLocked());
  if (id) m_canvasModels.emplace(id, model);
  return id;
}

std::shared_ptr<KxMapAnnotation2D> KxMapAnnotationUtils::IdToAnnotation2D(AnnotationId id) const {
  return Find(m_annotations2D, id);
}

std::shared_ptr<KxMapAnnotation3D> KxMapAnnotationUtils::IdToAnnotation3D(AnnotationId id) const {
  return Find(m_annotations3D, id);
}

std::shared_ptr<KxMapAnnotationModel> KxMapAnnotationUtils::IdToAnnotationModel(AnnotationId id) const {
  return Find(m_annotationModels, id);
}

std::shared_ptr<KxMapAnnotationScreen> KxMapAnnotationUtils::IdToAnnotationScreen(AnnotationId id) const {
  return Find(m_annotationsScreen, id);
}

std::shared_ptr<KxMapBillboardLabelBuilder> KxMapAnnotationUtils::IdToAnnotationBillboardLabel(
    AnnotationId id) const {
  return Find(m_billboardLabels, id);
}

// Handles that find nothing are left out, so the result can be shorter than the input and
// positions need not match. The order is kept, and a handle given twice yields its annotation
// twice.
std::list<std::shared_ptr<KxMapAnnotationScreen>> KxMapAnnotationUtils::IdToAnnotationScreen(
    const std::list<AnnotationId>& ids) const {
  std::list<std::shared_ptr<KxMapAnnotationScreen>> found;
  for (AnnotationId id : ids)
    if (auto annotation = IdToAnnotationScreen(id)) found.push_back(std::move(annotation));
  return found;
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::Annotation2DToId(
    const std::shared_ptr<KxMapAnnotation2D>& annotation) const {
  return Reverse(m_annotations2D, annotation.get());
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::Annotation3DToId(
    const std::shared_ptr<KxMapAnnotation3D>& annotation) const {
  return Reverse(m_annotations3D, annotation.get());
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::AnnotationModelToId(
    const std::shared_ptr<KxMapAnnotationModel>& annotation) const {
  return Reverse(m_annotationModels, annotation.get());
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::AnnotationScreenToId(
    const std::shared_ptr<KxMapAnnotationScreen>& annotation) const {
  return Reverse(m_annotationsScreen, annotation.get());
}

KxMapAnnotationUtils::AnnotationId KxMapAnnotationUtils::AnnotationBillboardLabelToId(
    const std::shared_ptr<KxMapBillboardLabelBuilder>& label) const {
  return Reverse(m_billboardLabels, label.get());
}

// True when the handle was on file, even if its object had already died. The object itself is not
// touched. All kinds are searched under one hold of the mutex, so no other thread sees a
// half-removed handle.
bool KxMapAnnotationUtils::DestroyAnnotationId(AnnotationId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Bitwise or: every kind is cleared, even after a match.
  return DestroyLocked(m_annotations2D, id) | DestroyLocked(m_annotations3D, id) |
         DestroyLocked(m_annotationModels, id) | DestroyLocked(m_annotationsScreen, id) |
         DestroyLocked(m_billboardLabels, id);
}

bool KxMapAnnotationUtils::DestroyCanvasModelId(CanvasModelId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_canvasModels.erase(id) != 0;
}

// Returns whether the handle found a live object, which is not the same as the flag having been
// applied. The owning pointer from each lookup keeps the object alive while its setter runs.
bool KxMapAnnotationUtils::SetFlag(AnnotationId id, bool value, const FlagSetters& setters) {
  // Every kind is tried: the lookups are separate holds of the mutex and the
  // setters run outside it.
  bool found = false;
  if (auto annotation = IdToAnnotation2D(id)) {
    ((*annotation).*setters.annotation2D)(value);
    found = true;
  }
  if (auto annotation = IdToAnnotation3D(id)) {
    // The flag has no other place to go here: with no cull object the value is dropped, yet the
    // call still reports true. A model, in contrast, stores it until delivery.
    if (KxMapCullObject* object = CullObjectOf(annotation->CullPresentation())) (object->*setters.cullObject)(value);
    found = true;
  }
  if (auto annotation = IdToAnnotationModel(id)) {
    ((*annotation).*setters.model)(value);
    found = true;
  }
  if (auto annotation = IdToAnnotationScreen(id)) {
    ((*annotation).*setters.screen)(value);
    found = true;
  }
  if (auto label = IdToAnnotationBillboardLabel(id)) {
    if (KxMapCullObject* object = CullObjectOf(label->CullPresentation())) (object->*setters.cullObject)(value);
    found = true;
  }
  return found;
}

bool KxMapAnnotationUtils::SetEnabled(AnnotationId id, bool enabled) {
  // Built once, on the first call. The order must follow the fields of FlagSetters: 2D, cull
  // object, model, screen.
  static const FlagSetters setters{&KxMapAnnotation2D::SetEnabled, &KxMapCullObject::SetEnabled,
                                   &KxMapAnnotationModel::SetEnabled, &KxMapAnnotationScreen::SetEnabled};
  return SetFlag(id, enabled, setters);
}

bool KxMapAnnotationUtils::SetDrawMe(AnnotationId id, bool drawMe) {
  static const FlagSetters setters{&KxMapAnnotation2D::SetDrawMe, &KxMapCullObject::SetDrawMe,
                                   &KxMapAnnotationModel::SetDrawMe, &KxMapAnnotationScreen::SetDrawMe};
  return SetFlag(id, drawMe, setters);
}

// Moves 3D annotations, screen annotations and billboard labels. The handle of a 2D annotation or
// a model is not looked up, so the answer for it is false.
bool KxMapAnnotationUtils::SetLocation(AnnotationId id, const Kx::math::DM5Position& position) {
  bool found = false;
  if (auto annotation = IdToAnnotation3D(id)) {
    // Without a cull object the position is lost, although the result is still true.
    if (KxMapCullObject* object = CullObjectOf(annotation->CullPresentation())) object->SetPositionDM5(position);
    found = true;
  }
  if (auto annotation = IdToAnnotationScreen(id)) {
    // For an annotation on the vehicle this only parks the position, and the vehicle moves at the
    // annotation's next Update.
    annotation->SetWorldPos(position);
    found = true;
  }
  if (auto label = IdToAnnotationBillboardLabel(id)) {
    if (KxMapCullObject* object = CullObjectOf(label->CullPresentation())) object->SetPositionDM5(position);
    found = true;
  }
  return found;
}
