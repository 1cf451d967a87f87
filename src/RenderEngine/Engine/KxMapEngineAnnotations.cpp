// The engine's graphics, models and annotations: the registries of the
// host's content with their handles, and the annotation calls, which
// prepare an annotation on the caller's thread (so its handle is valid at
// once) and file it into the view at the next Update.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationPlace.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Proxy/IKxMapProxyFactory.h"
#include "RenderEngine/Proxy/IKxMapResourceProxy.h"
#include "RenderEngine/Proxy/KxMap3DModelData.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "RenderEngine/Proxy/KxMapInternalProxyFactory.h"
#include "foundation/Log.h"
#include "foundation/Math/DM5Position.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

static Topic s_engineTopic("KxMapEngine");

namespace {

// How annotation graphics load: no mip chain, clamped at the edges, kept
// when the loader's queue is cleared, for no tile.
constexpr bool kGraphicMipmap = false;
constexpr Kx::Graphics::eSamplerAddressMode kGraphicAddressMode = Kx::Graphics::eSamplerAddressMode_Clamp;
constexpr bool kGraphicClearable = false;

// Parameters read from no configuration.
template <typename Params>
Params NoViewParams() {
  return Params(nullptr, "", 0);
}
// KxMapArrowParams is built from two arguments, so the three-argument template above would not
// compile for it. The specialization has to stand before DefaultParams is instantiated for arrows,
// or the compiler would already have chosen the general form.
template <>
KxMapArrowParams NoViewParams<KxMapArrowParams>() {
  return KxMapArrowParams(nullptr, "");
}

// The style parameters of a view, or of the lowest view for a handle of
// none, or default ones when there is no view. `name` names the call in
// the log lines, `kind` the parameters.
template <typename Params, typename Get>
Params DefaultParams(const std::shared_ptr<KxMapCanvas>& canvas, const KxMapCanvas* firstCanvas, const char* name,
                     const char* kind, const Get& get) {
  // The given view answers without a log line. Otherwise the fallbacks log as they go: a null
  // canvas with a first view gives two warnings and that view's values, and a null canvas without
  // one gives a warning, an Error and the parameters of NoViewParams. The caller therefore gets
  // usable parameters on each path.
  if (canvas) return get(*canvas);
  KX_LOG(s_engineTopic, LogLevel_Warning) << "IKxMapEngine::" << name << ": invalid ViewId\n";
  if (firstCanvas) {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "Getting " << kind << " params from first valid view\n";
    return get(*firstCanvas);
  }
  KX_LOG(s_engineTopic, LogLevel_Error) << "IKxMapEngine::" << name << ": no view; default parameters";
  return NoViewParams<Params>();
}

// The parameters with their place wrapped; none, with one Error naming the
// call and the value, when the place is on no map. A 2D annotation has a
// rectangle of the screen instead.
template <typename Params>
std::optional<Params> Placed(const char* call, const Params& params) {
  // The refusal is the finished log text, and an empty string means the place is accepted. The
  // test comes before the wrapping below, so only an accepted place is wrapped.
  const std::string refusal = KxMapPlaceRefusal(call, params);
  if (!refusal.empty()) {
    KX_LOG(s_engineTopic, LogLevel_Error) << refusal;
    return std::nullopt;
  }
  if (params.GetAnnotationType() == eKxMapAnnotationType_2D) return params;
  const Kx::math::LatLonHeight place =
      KxMapWrappedPlace(params.GetLatitudeDegrees(), params.GetLongitudeDegrees(), params.GetHeightMeters());
  // The caller's parameters are const and stay as given; only this copy carries the wrapped place,
  // and it is what the view is handed.
  Params placed = params;
  placed.SetLatitudeLongitudeHeight(place.Latitude(), place.Longitude(), place.HeightMeters());
  return placed;
}

}  // namespace

// A graphic's handle holds its texture weakly, so opening it can fail at two points: the handle
// does not open, or the texture is gone. Both give null, which callers must test. The returned
// pointer keeps the texture alive while it is held.
std::shared_ptr<KxMapTexture> KxMapEngine::GraphicTexture(const std::shared_ptr<Graphic>& graphic) {
  const std::shared_ptr<GraphicIdPrivate> graphicId = GraphicImpl::OpenChecked(graphic);
  return graphicId ? graphicId->texture.lock() : nullptr;
}

// Like GraphicTexture, this turns a weak reference into an owning one for the caller's use. A
// model still loading opens normally, since the KxMapModel exists before its file has arrived.
std::shared_ptr<KxMapModel> KxMapEngine::OpenModel(const std::shared_ptr<Model>& model) {
  const std::shared_ptr<ModelIdPrivate> modelId = ModelImpl::OpenChecked(model);
  return modelId ? modelId->model.lock() : nullptr;
}

std::shared_ptr<Kx::openGLMap::Model> KxMapEngine::OpenModel(const std::shared_ptr<KxModel>& model) {
  const std::shared_ptr<KxModelIdPrivate> modelId = KxModelImpl::OpenChecked(model);
  return modelId ? modelId->model.lock() : nullptr;
}

// A null texture still yields a handle, one whose weak reference is empty, so GraphicTexture gives
// null for it. The overloads of AddAnnotationGraphic use this for input they refuse: the host sees
// a handle in either case, and the texture's absence shows only when the handle is opened.
std::shared_ptr<IKxMapEngine::Graphic> KxMapEngine::RegisterGraphic(const std::shared_ptr<KxMapTexture>& texture) {
  auto graphicId = std::make_shared<GraphicIdPrivate>();
  if (texture) {
    graphicId->texture = texture;
    std::lock_guard<std::mutex> lock(m_graphicsLock);
    m_graphics.insert(texture);
  }
  return GraphicImpl::Make(graphicId);
}

std::shared_ptr<IKxMapEngine::Graphic> KxMapEngine::AddAnnotationGraphic(const unsigned char* pixels,
                                                                         unsigned width, unsigned height) {
  // Counted in 64 bits: a size that wraps 32 bits would copy only part of
  // the pixels for a texture that claims all of them.
  const uint64_t bytes = uint64_t(width) * height * 4;
  // Four bytes a pixel: 256 by 256 makes 262144 bytes and passes. 65536 by 16384 makes 4294967296,
  // one more than 32 bits hold; it would wrap to 0 there, but here it exceeds the limit and is
  // refused. A width or height of 0 gives 0 bytes and is refused too.
  if (!pixels || bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) return RegisterGraphic(nullptr);
  return RegisterGraphic(m_textureLoader->AsyncLoad(pixels, static_cast<uint32_t>(bytes), width, height,
                                                    Kx::Graphics::eColorFormat_RGBA, kGraphicMipmap,
                                                    kGraphicAddressMode, kGraphicClearable, eTileDataType_End));
}

std::shared_ptr<IKxMapEngine::Graphic> KxMapEngine::AddAnnotationGraphic(KxByteArray data, unsigned size,
                                                                         unsigned width, unsigned height,
                                                                         Kx::Graphics::eColorFormat format) {
  // The format is the caller's here, so the byte count comes from the caller as well. The overload
  // for raw pixels can work it out itself because its format is fixed at RGBA.
  if (!data) return RegisterGraphic(nullptr);
  return RegisterGraphic(m_textureLoader->AsyncLoad(data, size, width, height, format, kGraphicMipmap,
                                                    kGraphicAddressMode, kGraphicClearable, eTileDataType_End));
}

std::shared_ptr<IKxMapEngine::Graphic> KxMapEngine::AddAnnotationGraphic(const std::string& name) {
  // The name is checked with its folder in front, so "pin.png" is judged as "textures/pin.png",
  // while the loader below is given the bare name. Emptiness is tested first, because with the
  // prefix added an empty name would no longer look empty.
  if (name.empty() || !KxMapConfigData::IsSafeResourceName("textures/" + name, "graphic")) {
    return RegisterGraphic(nullptr);
  }
  return RegisterGraphic(m_textureLoader->AsyncLoad(name, Kx::Graphics::eColorFormat_RGBA, kGraphicMipmap,
                                                    kGraphicAddressMode, std::weak_ptr<KxMapTile>(),
                                                    eTileDataType_End));
}

bool KxMapEngine::RemoveAnnotationGraphic(std::shared_ptr<Graphic> graphic) {
  if (!graphic) {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "IKxMapEngine::RemoveAnnotationGraphic: invalid GraphicId\n";
    return false;
  }
  // Declared before the lock on purpose of order: locals are destroyed in reverse, so the mutex is
  // released before this reference is. If it is the last one, the texture is destroyed outside
  // m_graphicsLock.
  const std::shared_ptr<KxMapTexture> texture = GraphicTexture(graphic);
  std::lock_guard<std::mutex> lock(m_graphicsLock);
  // True only when this call took the texture out of the registry. A second removal gives false,
  // whether the texture has gone or is still held elsewhere. Anything that still shares the
  // texture keeps it alive after the removal.
  return texture && m_graphics.erase(texture) > 0;
}

size_t KxMapEngine::GraphicCount() {
  std::lock_guard<std::mutex> lock(m_graphicsLock);
  return m_graphics.size();
}

// Counts the models added from bytes or by source name. Shape models are kept apart in
// m_shapeModels under their own lock and are not included.
size_t KxMapEngine::ModelCount() {
  std::lock_guard<std::mutex> lock(m_modelsLock);
  return m_models.size();
}

// Null in gives null out, unlike the overloads for bytes and source names, which return a handle
// that opens to no model.
std::shared_ptr<IKxMapEngine::KxModel> KxMapEngine::AddModel(const std::shared_ptr<Kx::openGLMap::Model>& model) {
  if (!model) return nullptr;
  auto modelId = std::make_shared<KxModelIdPrivate>();
  modelId->model = model;
  std::lock_guard<std::mutex> lock(m_shapeModelsLock);
  m_shapeModels.insert(model);
  return KxModelImpl::Make(modelId);
}

bool KxMapEngine::RemoveModel(const std::shared_ptr<KxModel>& model) {
  // This reference outlives the lock below, so a model whose last owner was the registry is
  // destroyed after m_shapeModelsLock is released.
  const std::shared_ptr<Kx::openGLMap::Model> shapeModel = OpenModel(model);
  if (!shapeModel) return false;
  std::lock_guard<std::mutex> lock(m_shapeModelsLock);
  m_shapeModels.erase(shapeModel);
  return true;
}

const IKxMapEngine::KxCanvasModel* KxMapEngine::AddModelInstance(const View* view, std::shared_ptr<KxModel> model) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return nullptr;
  const std::shared_ptr<Kx::openGLMap::Model> shapeModel = OpenModel(model);
  if (!shapeModel) return nullptr;
  // The id is created only after both the view and the model have been found, so a failed call
  // leaves no id behind.
  const KxCanvasModel* instance = m_annotationUtils->CreateCanvasModelId(shapeModel);
  // The closure owns the canvas and the model. Either may be removed by the host before the queue
  // runs, and both still exist when the instance is added.
  AddFunctionToEventQueue(canvas, [canvas, shapeModel, instance] { canvas->AddModel(shapeModel, instance); });
  return instance;
}

bool KxMapEngine::RemoveModelInstance(const View* view, const KxCanvasModel* instance) {
  // When nothing could be queued, the id is left alone and the caller's handle stays as it was.
  if (!QueueOnView(view, [instance](KxMapCanvas& canvas) { canvas.RemoveModel(instance); })) return false;
  m_annotationUtils->DestroyCanvasModelId(instance);
  return true;
}

// A model is not tied to one view, so the new alpha is queued on every view that has a canvas.
// m_viewLock is held throughout, which keeps m_views steady during the loop. The result is false
// when the model does not open or no view could take the change.
bool KxMapEngine::SetModelAlphaValue(const std::shared_ptr<KxModel>& model, unsigned char alpha) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  const std::shared_ptr<Kx::openGLMap::Model> shapeModel = OpenModel(model);
  if (!shapeModel) return false;
  const uint8_t value = alpha;
  bool served = false;
  for (const auto& view : m_views) {
    const std::shared_ptr<KxMapCanvas> canvas = view.second;
    if (!canvas) continue;
    AddFunctionToEventQueue(canvas, [canvas, shapeModel, value] { canvas->SetModelAlphaValue(shapeModel, value); });
    served = true;
  }
  return served;
}

std::shared_ptr<IKxMapEngine::Model> KxMapEngine::AddModel(const unsigned char* data, unsigned size) {
  auto modelId = std::make_shared<ModelIdPrivate>();
  // Null data or a size of 0 skips the load and the registration. The handle made at the end then
  // opens to nothing, and AddModelAnnotation refuses it with a warning.
  if (data && size) {
    auto model = std::make_shared<KxMapModel>();
    model->AddBinaryData(m_textureLoader, data, size);
    // There is no file to wait for, so the end of loading is marked here, before the model is put
    // in the registry and before the host has a handle to it.
    model->SetLoadEnded();
    modelId->model = model;
    // The handle refers to the model only weakly, so the registry entry is what keeps it alive
    // once this method returns.
    std::lock_guard<std::mutex> lock(m_modelsLock);
    m_models.insert(model);
  }
  return ModelImpl::Make(modelId);
}

std::shared_ptr<IKxMapEngine::Model> KxMapEngine::AddModel(const std::string& source) {
  auto modelId = std::make_shared<ModelIdPrivate>();
  if (source.empty()) {
    KX_LOG(s_engineTopic, LogLevel_Warning)
        << "KxMapEngine::AddModel(std::string source): empty string for model source";
    return ModelImpl::Make(modelId);
  }
  // The folder is part of both the check and the request: "car.bin" is judged and loaded as
  // "models/car.bin". This differs from graphics, whose loader receives the name without its
  // folder.
  const std::string resource = "models/" + source;
  if (!KxMapConfigData::IsSafeResourceName(resource, "model")) return ModelImpl::Make(modelId);
  const std::shared_ptr<IKxMapResourceProxy> proxy = m_proxyFactory->GetResourceProxy();
  if (!proxy) {
    KX_LOG(s_engineTopic, LogLevel_Warning)
        << "KxMapEngine::AddModel(std::string source): Invalid resource proxy with source=" << source;
    return ModelImpl::Make(modelId);
  }
  // Empty until the file has loaded on a worker thread.
  auto model = std::make_shared<KxMapModel>();
  modelId->model = model;
  const auto load = std::make_shared<KxMap3DModelData>(resource, model, m_textureLoader);
  {
    // The model and the load's life are recorded before the request goes out, so a worker thread
    // cannot finish a load the engine has not yet noted. Ended loads are dropped first: with three
    // entries of which two have expired, one stays and the new one makes two. The braces release
    // the lock before the proxy is called.
    std::lock_guard<std::mutex> lock(m_modelsLock);
    m_models.insert(model);
    // Bounded by the loads under way.
    m_modelLoads.erase(std::remove_if(m_modelLoads.begin(), m_modelLoads.end(),
                                      [](const auto& life) { return life.expired(); }),
                       m_modelLoads.end());
    m_modelLoads.push_back(load->Life());
  }
  proxy->RequestResource(load, 10);
  // Logged once the load has been requested; the file may still be unread at this point, and the
  // handle is already usable.
  KX_LOG(s_engineTopic, LogLevel_Info) << "KxMapEngine::AddModel(std::string source): Added model:" << source;
  return ModelImpl::Make(modelId);
}

bool KxMapEngine::RemoveModel(const std::shared_ptr<Model>& model) {
  const std::shared_ptr<KxMapModel> binaryModel = OpenModel(model);
  if (!binaryModel) return false;
  std::lock_guard<std::mutex> lock(m_modelsLock);
  m_models.erase(binaryModel);
  return true;
}

const IKxMapEngine::Annotation* KxMapEngine::AddModelAnnotation(const View* view, eKxMapLayer layer,
                                                                std::shared_ptr<Model> model, double x, double y,
                                                                double z,
                                                                const std::shared_ptr<const Pickable>& pickable) {
  // A null handle returns quietly. A handle that is present but opens to no model gets the warning
  // further down, as does an unknown view.
  if (!model) return nullptr;
  const std::string refusal = KxMapGlobalPlaceRefusal("AddModelAnnotation", x, y, z);
  if (!refusal.empty()) {
    KX_LOG(s_engineTopic, LogLevel_Error) << refusal;
    return nullptr;
  }
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "KxMapEngine::AddModelAnnotation(): null canvas\n";
    return nullptr;
  }
  // A model whose file is still loading passes this test, because it was registered empty. An
  // annotation can therefore be added right after AddModel returns.
  const std::shared_ptr<KxMapModel> binaryModel = OpenModel(model);
  if (!binaryModel) {
    KX_LOG(s_engineTopic, LogLevel_Warning) << "KxMapEngine::AddModelAnnotation(): null model\n";
    return nullptr;
  }
  const auto annotation = std::make_shared<KxMapAnnotationModel>(KxMapWrappedGlobalPlace(x, y, z), layer);
  const Annotation* handle = m_annotationUtils->CreateAnnotationId(annotation);
  // The captures share ownership of the canvas, annotation, model and pickable, so removing the
  // model from the registry before the next Update does not take it away from this pending call.
  AddFunctionToEventQueue(canvas, [canvas, annotation, layer, binaryModel, pickable] {
    canvas->AddModelAnnotation(annotation, layer, binaryModel, pickable);
  });
  KX_LOG(s_engineTopic, LogLevel_Info) << "KxMapEngine::AddModelAnnotation(): added model\n";
  return handle;
}

const IKxMapEngine::Annotation* KxMapEngine::Add2DAnnotation(const View* view, eKxMapLayer layer,
                                                             std::shared_ptr<Graphic> graphic, unsigned x,
                                                             unsigned y, unsigned width, unsigned height) {
  // Texture coordinates of 0, 0, 1 and 1 take the whole graphic. A right edge of 0.5 with a left
  // edge of 0 would take half of its width.
  return Add2DAnnotation(view, layer, std::move(graphic), x, y, width, height, 0.0f, 0.0f, 1.0f, 1.0f);
}

const IKxMapEngine::Annotation* KxMapEngine::Add2DAnnotation(const View* view, eKxMapLayer layer,
                                                             std::shared_ptr<Graphic> graphic, unsigned x,
                                                             unsigned y, unsigned width, unsigned height, float left,
                                                             float bottom, float right, float top) {
  if (!graphic) return nullptr;
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return nullptr;
  // The bare key "default" names no style: the parameters' own defaults,
  // without the host's warning of an unknown style.
  KxMapAnnotationParams params = canvas->StyleFactory()->GetAnnotationParams("default", 0);
  params.SetAnnotationType(eKxMapAnnotationType_2D);
  params.SetAnnotationLayer(layer);
  params.SetIconX(static_cast<int>(x)).SetIconY(static_cast<int>(y));
  params.SetIconWidth(static_cast<int>(width)).SetIconHeight(static_cast<int>(height));
  params.SetTexCoordLeft(left).SetTexCoordBottom(bottom).SetTexCoordRight(right).SetTexCoordTop(top);
  // Without the graphic's texture the canvas loads the parameters' icon.
  const KxMapCanvas::AnnotationPackage package = canvas->Prepare2DAnnotation(params, GraphicTexture(graphic));
  // Tested before queueing, so a failed preparation files nothing in the view and the caller gets
  // null without a log line.
  if (!package.annotation2D) return nullptr;
  AddFunctionToEventQueue(canvas, [canvas, package] { canvas->Add2DAnnotation(package); });
  return package.handle;
}

KxMapArrowParams KxMapEngine::GetDefaultArrowParams(const View* view, const std::string& style) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  // A raw pointer, valid only because m_viewLock is held until DefaultParams has returned. An
  // entry without a canvas gives null as well, and is then treated as no view at all.
  const KxMapCanvas* first = m_views.empty() ? nullptr : m_views.begin()->second.get();
  return DefaultParams<KxMapArrowParams>(canvas, first, "GetDefaultArrowParams", "arrow",
                                         [&style](const KxMapCanvas& c) { return c.GetDefaultArrowParams(style); });
}

KxMapAnnotationParams KxMapEngine::GetDefaultAnnotationParams(const View* view, const std::string& style) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  const KxMapCanvas* first = m_views.empty() ? nullptr : m_views.begin()->second.get();
  // The lambda can refer to `style` directly because DefaultParams calls it before returning. The
  // queued closures elsewhere run later and must copy what they use.
  return DefaultParams<KxMapAnnotationParams>(
      canvas, first, "GetDefaultAnnotationParams", "annotation",
      [&style](const KxMapCanvas& c) { return c.GetDefaultAnnotationParams(style); });
}

KxMapBillboardParams KxMapEngine::GetDefaultBillboardParams(const View* view, const std::string& style) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  const KxMapCanvas* first = m_views.empty() ? nullptr : m_views.begin()->second.get();
  return DefaultParams<KxMapBillboardParams>(
      canvas, first, "GetDefaultBillboardLabelParams", "billboard label",
      [&style](const KxMapCanvas& c) { return c.GetDefaultBillboardParams(style); });
}

const IKxMapEngine::Annotation* KxMapEngine::CreateAnnotation(const View* view, const KxMapAnnotationParams& params,
                                                              const std::shared_ptr<Graphic>& graphic,
                                                              const std::shared_ptr<const Pickable>& pickable) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "IKxMapEngine::CreateAnnotation: invalid ViewId\n";
    return nullptr;
  }
  // Placing comes before preparation, so the canvas sees only accepted, wrapped places. A refused
  // one has already been logged by Placed, which is why the next line returns without a message.
  const std::optional<KxMapAnnotationParams> placed = Placed("CreateAnnotation", params);
  if (!placed) return nullptr;
  const KxMapCanvas::AnnotationPackage package = canvas->PrepareAnnotation(*placed, graphic, pickable);
  if (package.Empty()) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "IKxMapEngine::CreateAnnotation: failed\n";
    return nullptr;
  }
  // The package is copied into the closure, so what was prepared here lives until the view files
  // it. The handle returned below belongs to that same package.
  AddFunctionToEventQueue(canvas, [canvas, package] { canvas->CreateAnnotation(package); });
  return package.handle;
}

const IKxMapEngine::Annotation* KxMapEngine::CreateAnnotation(const View* view, const KxMapBillboardParams& params,
                                                              const std::shared_ptr<const Pickable>& pickable) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "IKxMapEngine::CreateAnnotation: invalid ViewId\n";
    return nullptr;
  }
  const std::optional<KxMapBillboardParams> placed = Placed("CreateAnnotation", params);
  if (!placed) return nullptr;
  const KxMapCanvas::AnnotationPackage package = canvas->PrepareBillboardAnnotation(*placed, pickable);
  // Only the billboard label decides success here, where the overload with a graphic asks whether
  // the package is empty as a whole.
  if (!package.billboardLabel) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "IKxMapEngine::CreateAnnotation: failed\n";
    return nullptr;
  }
  AddFunctionToEventQueue(canvas, [canvas, package] { canvas->CreateAnnotation(package); });
  return package.handle;
}

bool KxMapEngine::RemoveAnnotation(const View* view, const Annotation* annotation) {
  // The canvas looks for the annotation when the queued call runs, so the result cannot tell
  // whether the view held it.
  return QueueOnView(view, [annotation](KxMapCanvas& canvas) { canvas.RemoveAnnotation(annotation); });
}

void KxMapEngine::SetAnnotationLocation(const Annotation* annotation, double latitude, double longitude,
                                        double height) {
  const std::string refusal = KxMapPlaceRefusal("SetAnnotationLocation", latitude, longitude, height);
  if (!refusal.empty()) {
    KX_LOG(s_engineTopic, LogLevel_Error) << refusal;
    return;
  }
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  const Kx::math::DM5Position place(KxMapWrappedPlace(latitude, longitude, height));
  // Unlike the calls that go through a view's queue, this one moves the annotation before it
  // returns. The outcome is used only to note the picture change; the caller learns nothing of a
  // handle that was not reached.
  NotedHandleChange(m_annotationUtils->SetLocation(annotation, place));
}

// Returns its argument unchanged, so the calls by handle can wrap their change and its result in
// one line. A change that reached nothing marks no view.
bool KxMapEngine::NotedHandleChange(bool reached) {
  // A call by handle changes its annotation at once; the handle does not
  // say which view holds it.
  if (reached) NotePictureChangeOfEveryView();
  return reached;
}

bool KxMapEngine::EnableAnnotation(const Annotation* annotation) {
  return NotedHandleChange(m_annotationUtils->EnableAnnotation(annotation));
}

bool KxMapEngine::DisableAnnotation(const Annotation* annotation) {
  return NotedHandleChange(m_annotationUtils->DisableAnnotation(annotation));
}

bool KxMapEngine::HideAnnotation(const Annotation* annotation) {
  return NotedHandleChange(m_annotationUtils->HideAnnotation(annotation));
}

bool KxMapEngine::UnhideAnnotation(const Annotation* annotation) {
  return NotedHandleChange(m_annotationUtils->UnhideAnnotation(annotation));
}

// By id the call reaches the tiles' icons and labels too, which every view
// of the configuration shows.
bool KxMapEngine::EnableAnnotation(const View* view, unsigned long long id) {
  const uint64_t pickableId = id;
  return QueueOnViewAndItsSharers(view, [pickableId](KxMapCanvas& canvas) {
    canvas.UpdateAnnotationEnabled(pickableId, true);
  });
}

bool KxMapEngine::DisableAnnotation(const View* view, unsigned long long id) {
  const uint64_t pickableId = id;
  return QueueOnViewAndItsSharers(view, [pickableId](KxMapCanvas& canvas) {
    canvas.UpdateAnnotationEnabled(pickableId, false);
  });
}

// Hiding goes through UpdateAnnotationDrawMe, while disabling goes through
// UpdateAnnotationEnabled. The counterpart of this call is therefore UnhideAnnotation, not
// EnableAnnotation.
bool KxMapEngine::HideAnnotation(const View* view, unsigned long long id) {
  const uint64_t pickableId = id;
  return QueueOnViewAndItsSharers(view, [pickableId](KxMapCanvas& canvas) {
    canvas.UpdateAnnotationDrawMe(pickableId, false);
  });
}

bool KxMapEngine::UnhideAnnotation(const View* view, unsigned long long id) {
  const uint64_t pickableId = id;
  return QueueOnViewAndItsSharers(view, [pickableId](KxMapCanvas& canvas) {
    canvas.UpdateAnnotationDrawMe(pickableId, true);
  });
}

void KxMapEngine::ClearAnnotationLayer(const View* view, eKxMapLayer layer) {
  // The layer is cleared on the view's tiles too.
  QueueOnViewAndItsSharers(view, [layer](KxMapCanvas& canvas) { canvas.ClearAnnotationLayer(layer); });
}

// Queued on this view alone, in contrast to ClearAnnotationLayer, which also reaches the views
// sharing its tiles.
bool KxMapEngine::EnableAnnotationLayer(const View* view, eKxMapLayer layer) {
  return QueueOnView(view, [layer](KxMapCanvas& canvas) { canvas.EnableAnnotationLayer(layer); });
}

bool KxMapEngine::DisableAnnotationLayer(const View* view, eKxMapLayer layer) {
  return QueueOnView(view, [layer](KxMapCanvas& canvas) { canvas.DisableAnnotationLayer(layer); });
}

bool KxMapEngine::EnableAnnotationByGroup(const View* view, const std::string& group) {
  // The group is captured by value, since the caller's string may be gone by the time the closure
  // runs.
  return QueueOnView(view, [group](KxMapCanvas& canvas) { canvas.EnableAnnotationByGroup(group); });
}

bool KxMapEngine::DisableAnnotationByGroup(const View* view, const std::string& group) {
  return QueueOnView(view, [group](KxMapCanvas& canvas) { canvas.DisableAnnotationByGroup(group); });
}

// One body for two calls: a radius means Bloom, none means Shrivel. Handles are resolved now, on
// the caller's thread, and the closure owns the resulting annotations until it runs.
bool KxMapEngine::QueueBloom(const View* view, const std::list<const Annotation*>& annotations,
                             const std::optional<float>& radius) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  const char* call = radius ? "Bloom" : "Shrivel";
  const std::list<std::shared_ptr<KxMapAnnotationScreen>> screen = m_annotationUtils->IdToAnnotationScreen(annotations);
  if (!screen.empty()) {
    if (radius) {
      // Copied out because `radius` refers to the caller's optional, which no longer exists when
      // the closure runs.
      const float size = *radius;
      AddFunctionToEventQueue(canvas, [canvas, screen, size] { canvas->Bloom(screen, size); });
    } else {
      AddFunctionToEventQueue(canvas, [canvas, screen] { canvas->Shrivel(screen); });
    }
  } else if (radius) {
    KX_LOG(s_engineTopic, LogLevel_Error) << "Bloom: empty annotations list";
  }
  // Handles that do not resolve are reported but do not stop the others: of five with two bad,
  // three are queued and one Error is logged. If none resolves, Bloom logs both this Error and the
  // one for an empty list, Shrivel only this one.
  if (screen.size() < annotations.size()) {
    KX_LOG(s_engineTopic, LogLevel_Error) << call << ": bad annotation IDs";
  }
  // False is kept for an unknown view; bad handles or an empty list still give true.
  return true;
}

bool KxMapEngine::Bloom(const View* view, const std::list<const Annotation*>& annotations, float radius) {
  // The float becomes an optional that holds a value, so even a radius of 0 remains a Bloom and is
  // not taken for a Shrivel.
  return QueueBloom(view, annotations, radius);
}

bool KxMapEngine::Shrivel(const View* view, const std::list<const Annotation*>& annotations) {
  return QueueBloom(view, annotations, std::nullopt);
}

// The keys are annotation ids, not handles. The whole map is copied into the closure, so the
// caller may change or drop its own at once.
bool KxMapEngine::UpdateAnnotation(const View* view,
                                   const std::map<unsigned long long, KxMapAnnotationParams>& params) {
  // Icons of the view's tiles change too.
  return QueueOnViewAndItsSharers(view, [params](KxMapCanvas& canvas) { canvas.UpdateAnnotation(params); });
}

bool KxMapEngine::Reposition2DAnnotation(const Annotation* annotation, unsigned x, unsigned y, unsigned width,
                                         unsigned height) {
  // A float holds whole numbers exactly up to 16777216, so ordinary pixel positions convert
  // without loss.
  const Kx::math::Point2<float> position(static_cast<float>(x), static_cast<float>(y));
  const uint32_t w = width;
  const uint32_t h = height;
  // The handle does not name its view, so each view is asked. The lock stays held while the calls
  // are queued.
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueOnEveryView([annotation, position, w, h](KxMapCanvas& canvas) {
    canvas.Reposition2DAnnotation(annotation, position, w, h);
  });
  // The views look for the handle later, when their queues run, so this result does not say that
  // any of them holds it.
  return true;
}
