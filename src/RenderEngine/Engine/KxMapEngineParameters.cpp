// The host's typed view parameters, binary parameter blobs, client events and
// reload requests: thin front ends that run the canvas's operation at once or
// queue it for the view's next Update.
#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_canvasTopic("KxMapCanvas");

namespace {

using Blob = std::vector<unsigned char>;

std::array<unsigned char, KxMapEngine::s_binaryHeaderSize> BinaryHeader(IKxMapEngine::eParameterBinary type) {
  return {0x41, 0x41, 0x52, 0x44, KxMapEngine::BINARY_DATA_VERSION, 0, static_cast<unsigned char>(type & 0xFF), 0};
}

// Whether the blob starts with the header of a blob of that type.
bool HasBinaryHeader(IKxMapEngine::eParameterBinary type, const Blob& blob) {
  const auto header = BinaryHeader(type);
  return blob.size() >= header.size() && std::equal(header.begin(), header.end(), blob.begin());
}

}  // namespace

bool KxMapEngine::NotedParameterChange(const KxMapCanvas& canvas, bool result) {
  // The setter changed the view's configuration at once, whatever it
  // reports, and every view made from it reads the new value.
  NotePictureChangeOfConfiguration(canvas.Configuration());
  return result;
}

void KxMapEngine::PrepareBinaryHeader(eParameterBinary type, Blob& blob) {
  blob.clear();
  if (blob.capacity() < s_binaryHeaderSize) blob.reserve(s_binaryHeaderSize);
  const auto header = BinaryHeader(type);
  blob.assign(header.begin(), header.end());
}

Blob::const_iterator KxMapEngine::VerifyBinaryHeader(eParameterBinary type, const Blob& blob) {
  return HasBinaryHeader(type, blob) ? blob.begin() + s_binaryHeaderSize : blob.end();
}

bool KxMapEngine::Notify(const View* view, eEvent event) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  auto found = m_views.find(view);
  if (found == m_views.end()) return false;
  std::shared_ptr<KxMapCanvas> canvas = found->second;
  // Most events reload or clear tiles, which the views of the configuration share.
  AddFunctionToEventQueue(canvas, [canvas, event] { canvas->Notify(event); }, CallReach::Configuration);
  NotePictureChangeOfConfiguration(canvas->Configuration());
  if (event == eEvent_ReloadAnnotations) {
    ClearPendingAnnotations();
  } else if (event == eEvent_RecoverGlyphs) {
    m_forceGlyphRecovery = true;
  }
  return true;
}

void KxMapEngine::RequestTileAnnotations(eKxMapLayer layer) {
  {
    std::shared_lock<std::shared_mutex> lock(m_viewLock);
    QueueOnEveryView([layer](KxMapCanvas& canvas) { canvas.ReloadAnnotations({layer}); });
  }
  if (layer == eKxMapLayer_NoLayer) {
    std::unique_lock<std::shared_mutex> lock(m_viewLock);
    ClearPendingAnnotations();
  }
}

bool KxMapEngine::RequestTileAnnotations(const View* view, eKxMapLayer layer) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas, layer] { canvas->ReloadAnnotations({layer}); }, CallReach::Configuration);
  NotePictureChangeOfConfiguration(canvas->Configuration());
  if (layer == eKxMapLayer_NoLayer) ClearPendingAnnotations();
  return true;
}

void KxMapEngine::ClearPendingAnnotations() {
  // The queue is not held as a whole: packages pushed meanwhile end up ahead
  // of the ones kept.
  std::deque<std::shared_ptr<KxMapRenderPackage>> kept;
  while (std::optional<std::shared_ptr<KxMapRenderPackage>> package = m_renderPackages->pop()) {
    auto icons = std::dynamic_pointer_cast<KxMapBillboardIconBuilder>(*package);
    if (icons && icons->GetDestination() == KxMapBillboardIconBuilder::eAnnotationIcons) {
      KX_LOG(s_canvasTopic, LogLevel_Info) << "Cleared pending traffic annotation.\n";
      continue;
    }
    kept.push_back(*package);
  }
  for (const auto& package : kept) {
    m_renderPackages->push(package);
  }
}

void KxMapEngine::EnableRasterType(const View* view, eRasterEnable type) {
  // The raster show keys are the configuration's.
  QueueOnViewAndItsSharers(view, [type](KxMapCanvas& canvas) { canvas.EnableRasterType(type); });
}

bool KxMapEngine::SetBool(const View* view, eParameterBool parameter, bool value) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas && NotedParameterChange(*canvas, canvas->SetBool(parameter, value));
}

bool KxMapEngine::SetDouble(const View* view, eParameterDouble parameter, double value) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas && NotedParameterChange(*canvas, canvas->SetDouble(parameter, value));
}

bool KxMapEngine::SetDoubleArray(const View* view, eParameterDouble parameter,
                                 const std::vector<std::pair<int, double>>& values) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  // The host's own tilt moves the camera: it waits in the queue behind the
  // camera calls made before it, so that of a zoom and a tilt made in one
  // frame the later stands.
  const auto hostTilt = [this, canvas](double tilt) {
    AddFunctionToEventQueue(canvas, [canvas, tilt] { canvas->CameraManager()->SetHostDeclination3D(tilt); });
  };
  return NotedParameterChange(*canvas, canvas->SetDoubleArray(parameter, values, hostTilt));
}

bool KxMapEngine::SetStringList(const View* view, eParameterString parameter,
                                const std::vector<std::string>& values) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas, parameter, values] { canvas->SetStringList(parameter, values); });
  return true;
}

bool KxMapEngine::GetBool(const View* view, eParameterBool parameter, bool& out) const {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas && canvas->GetBool(parameter, out);
}

bool KxMapEngine::GetDouble(const View* view, eParameterDouble parameter, double& out) const {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas && canvas->GetDouble(parameter, out);
}

bool KxMapEngine::GetDoubleArray(const View* view, eParameterDouble parameter,
                                 std::vector<std::pair<int, double>>& out) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas && canvas->GetDoubleArray(parameter, out);
}

bool KxMapEngine::SetBinary(const View* view, eParameterBinary type, const Blob& blob) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  // The header is checked itself, not through VerifyBinaryHeader, whose end
  // of blob also stands for a header alone: that is an empty trail, as
  // GetBinary writes it, and is taken.
  if (!HasBinaryHeader(type, blob) || type != eParameterBinary_BreadcrumbData) return false;
  // Refused here, whole, so the host learns of it.
  if (!KxMapBreadcrumbTrail::IsValidData(blob.begin() + s_binaryHeaderSize, blob.end())) return false;
  // The caller's blob may be gone when the call runs.
  auto payload = std::make_shared<const Blob>(blob.begin() + s_binaryHeaderSize, blob.end());
  AddFunctionToEventQueue(canvas, [canvas, payload] { canvas->SetBreadcrumbData(payload->begin(), payload->end()); });
  return true;
}

bool KxMapEngine::GetBinary(const View* view, eParameterBinary type, Blob& out) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  PrepareBinaryHeader(type, out);
  return type == eParameterBinary_BreadcrumbData && canvas->GetBreadcrumbData(out);
}

bool KxMapEngine::SetTransitionTime(const View* view, float seconds) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  return canvas->SetTransitionTime(seconds);
}
