/*
 * Resolves the settings of a style animation by joining its name and a suffix, then looking in the
 * view configuration and, for Has and Live, the built-in values. Callers ask Has before Live, and
 * use LiveOr where a key may be absent without notice.
 */
#include "RenderEngine/Overlays/KxMapAnimationKeys.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

static Kx::Foundation::Topic s_topic("KxMapAnimation");

KxMapAnimationKeys::KxMapAnimationKeys(const std::shared_ptr<KxMapConf>& conf, const std::string& name)
    : m_conf(conf), m_name(name), m_reader(conf, s_topic) {}

template <typename T>
bool KxMapAnimationKeys::Has(const char* suffix) const {
  // Both lookups ask for the type T, and a null m_conf leaves just the built-in one.
  const std::string key = Key(suffix);
  return (m_conf && m_conf->GetParamNoLog<T>(key)) || KxMapViewConfReader::HasBuiltIn<T>(key);
}

template <typename T>
KxMapConfHandle<T> KxMapAnimationKeys::Live(const char* suffix) const {
  return m_reader.Live<T>(Key(suffix));
}

template <typename T>
KxMapConfHandle<T> KxMapAnimationKeys::LiveOr(const char* suffix, const T& neutral) const {
  // The built-in values are not consulted here, so a key held only there yields neutral.
  if (m_conf) {
    if (auto found = m_conf->GetParamNoLog<T>(Key(suffix))) return found;
  }
  return Fixed(neutral);
}

void KxMapAnimationKeys::LogStill(const char* suffix) const {
  KX_LOG(s_topic, LogLevel_Warning) << "\"" << Key(suffix) << "\" is missing or retyped and has no built-in value; the animation \""
                                             << m_name << "\" stays still";
}

// The template bodies live in this source file, so other files can link only the types
// instantiated here; a new T needs its own lines.
template bool KxMapAnimationKeys::Has<double>(const char*) const;
template bool KxMapAnimationKeys::Has<std::string>(const char*) const;
template KxMapConfHandle<double> KxMapAnimationKeys::Live<double>(const char*) const;
template KxMapConfHandle<std::string> KxMapAnimationKeys::Live<std::string>(const char*) const;
template KxMapConfHandle<double> KxMapAnimationKeys::LiveOr<double>(const char*, const double&) const;
template KxMapConfHandle<std::string> KxMapAnimationKeys::LiveOr<std::string>(const char*, const std::string&) const;
