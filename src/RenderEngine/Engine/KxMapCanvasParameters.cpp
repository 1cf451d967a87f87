// The canvas's typed parameters, breadcrumb data, transition time and default
// style parameters. Except SetStringList and SetBreadcrumbData, which the
// engine queues, these run at once on the host's thread while the rendering
// thread may be in Update: they touch only the view configuration (locked by
// itself), single configuration values, the camera manager's locked setters
// and the breadcrumb trail's locked data.
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapValueRange.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_canvasTopic("KxMapCanvas");

namespace {

bool IsBoolParameter(IKxMapEngine::eParameterBool parameter) {
  return parameter >= 0 && parameter < IKxMapEngine::eParameterBool_Count;
}

bool IsDoubleParameter(IKxMapEngine::eParameterDouble parameter) {
  return parameter >= 0 && parameter < IKxMapEngine::eParameterDouble_Count;
}

// The value a double parameter stores: empty, with a warning, for a value
// that is not finite; otherwise the value held to the parameter's range,
// with a warning when that changed it.
std::optional<double> Admit(const char* operation, const std::string& key, IKxMapEngine::eParameterDouble parameter,
                            double value) {
  if (!std::isfinite(value)) {
    KX_LOG(s_canvasTopic, LogLevel_Warning) << operation << ": refused " << value << " for \"" << key << "\"";
    return std::nullopt;
  }
  const KxMapValueRange range = KxMapValueRange::Of(parameter);
  const double held = range.Clamp(value);
  if (held != value) {
    KX_LOG(s_canvasTopic, LogLevel_Warning) << operation << ": \"" << key << "\" takes " << held << " for " << value
                                            << ", outside [" << range.Lower() << ", " << range.Upper() << "]";
  }
  return held;
}

}  // namespace

bool KxMapCanvas::GetBool(IKxMapEngine::eParameterBool parameter, bool& out) const {
  if (!IsBoolParameter(parameter) || !m_boolParams[parameter]) return false;
  out = m_boolParams[parameter].Get();
  return true;
}

bool KxMapCanvas::SetBool(IKxMapEngine::eParameterBool parameter, bool value) {
  return m_conf->SetParam<bool>(KxEnumToString::toJSONLocation(parameter), value);
}

bool KxMapCanvas::GetDouble(IKxMapEngine::eParameterDouble parameter, double& out) const {
  if (!IsDoubleParameter(parameter) || !m_doubleParams[parameter]) return false;
  out = m_doubleParams[parameter].Get();
  return true;
}

bool KxMapCanvas::SetDouble(IKxMapEngine::eParameterDouble parameter, double value) {
  const std::string key = KxEnumToString::toJSONLocation(parameter);
  const std::optional<double> held = Admit("SetDouble", key, parameter, value);
  if (!held) return false;
  // The camera compares the new offset with the one still configured.
  if (m_cameraManager) {
    if (parameter == IKxMapEngine::eParameterDouble_VerticalOffset) {
      m_cameraManager->NotifyVerticalOffsetChange(*held);
    } else if (parameter == IKxMapEngine::eParameterDouble_HorizontalOffset) {
      m_cameraManager->NotifyHorizontalOffsetChange(*held);
    }
  }
  return m_conf->SetParam<double>(key, *held);
}

bool KxMapCanvas::GetDoubleArray(IKxMapEngine::eParameterDouble parameter,
                                 std::vector<std::pair<int, double>>& out) const {
  const std::string key = KxEnumToString::toJSONLocation(parameter);
  if (KxMapConfHandle<double> count = m_conf->GetParamNoLog<double>(KxMapValueCountAddress(key))) {
    // Compared as doubles, so that a planted huge or negative count cannot
    // wrap; reading stops at the first missing element.
    for (int i = 0; i < count.Get(); ++i) {
      KxMapConfHandle<double> element = m_conf->GetParamNoLog<double>(KxMapAppendIndex(key, i));
      if (!element) break;
      out.emplace_back(i, element.Get());
    }
  }
  return !out.empty();
}

bool KxMapCanvas::SetDoubleArray(IKxMapEngine::eParameterDouble parameter,
                                 const std::vector<std::pair<int, double>>& values,
                                 const std::function<void(double)>& hostTilt) {
  const std::string key = KxEnumToString::toJSONLocation(parameter);
  bool result = false;
  for (const std::pair<int, double>& value : values) {
    // A value that is not finite ends the walk like a write that fails.
    const std::optional<double> held = Admit("SetDoubleArray", key, parameter, value.second);
    if (!held) return false;
    if (value.first < 0 && parameter == IKxMapEngine::eParameterDouble_Declination3D) {
      // The host sets the 3D declination itself, for every level.
      hostTilt(*held);
      result = true;
      continue;
    }
    result = m_conf->SetParam<double>(KxMapAppendIndex(key, value.first), *held);
    if (!result) break;
  }
  return result;
}

void KxMapCanvas::SetStringList(IKxMapEngine::eParameterString parameter, const std::vector<std::string>& values) {
  if (parameter == IKxMapEngine::eParameterString_LabelRejectionList) {
    m_cullSystem->SetRejectionStrings(values);
  }
}

void KxMapCanvas::SetBreadcrumbData(std::vector<unsigned char>::const_iterator begin,
                                    std::vector<unsigned char>::const_iterator end) {
  if (m_breadcrumbTrail) m_breadcrumbTrail->SetData(begin, end);
}

bool KxMapCanvas::GetBreadcrumbData(std::vector<unsigned char>& out) const {
  if (!m_breadcrumbTrail) return false;
  m_breadcrumbTrail->GetData(out);
  return true;
}

bool KxMapCanvas::SetTransitionTime(float seconds) {
  if (!std::isfinite(seconds)) {
    KX_LOG(s_canvasTopic, LogLevel_Warning) << "SetTransitionTime: refused " << seconds << " seconds";
    return false;
  }
  m_conf->SetParam<double>("view.default_blend_time", seconds > FLT_EPSILON ? double(seconds) : 0.0);
  return true;
}

KxMapBillboardParams KxMapCanvas::GetDefaultBillboardParams(const std::string& styleKey) const {
  m_styleFactory->KnowsStyle(styleKey, "GetDefaultBillboardParams");
  return m_styleFactory->GetBillboardParams(styleKey, 0);
}

KxMapAnnotationParams KxMapCanvas::GetDefaultAnnotationParams(const std::string& styleKey) const {
  m_styleFactory->KnowsStyle(styleKey, "GetDefaultAnnotationParams");
  return m_styleFactory->GetAnnotationParams(styleKey, 0);
}

KxMapArrowParams KxMapCanvas::GetDefaultArrowParams(const std::string& styleKey) const {
  const std::string key = "route_arrows." + styleKey;
  m_styleFactory->KnowsStyle(key, "GetDefaultArrowParams");
  return m_styleFactory->GetArrowParams(key);
}
