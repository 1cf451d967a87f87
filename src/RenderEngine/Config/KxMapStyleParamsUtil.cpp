#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

#include <climits>
#include <cmath>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "foundation/Log.h"
#include "foundation/Math/Saturate.h"

KX_LOG_INIT();
// Registered like every topic so that hosts can set its level; lookups never
// write to it.
[[maybe_unused]] static Kx::Foundation::Topic s_styleTopic("StyleParamsUtil");

namespace {

// How many elements a stored ".count" asks for. Counts are doubles from the
// document or the host, so they are clamped before the cast: anything that is
// not above 0 (NaN included) names no array, and element indices stay ints.
bool ElementCount(const KxMapConfHandle<double>& stored, int& count) {
  if (!stored) return false;
  const double value = stored.Get();
  if (!(value > 0)) return false;
  count = KxMapStyleParamsUtil::TruncateToInt(value, 0);
  return true;
}

// One list under `base`: a single value, or the elements of an array up to
// the first that is missing or of another type.
template <typename T>
bool ReadList(const KxMapConf& conf, const std::string& base, std::shared_ptr<std::vector<T>>& list) {
  if (auto single = conf.GetParamNoLog<T>(base)) {
    list = std::make_shared<std::vector<T>>(1, single.Get());
    return true;
  }
  int count = 0;
  if (!ElementCount(conf.GetParamNoLog<double>(KxMapValueCountAddress(base)), count)) return false;
  auto found = std::make_shared<std::vector<T>>();
  for (int i = 0; i < count; ++i) {
    auto element = conf.GetParamNoLog<T>(KxMapAppendIndex(base, i));
    if (!element) break;
    found->push_back(element.Get());
  }
  list = found;
  return true;
}

}  // namespace

KxMapStyleParamsUtil::KxMapStyleParamsUtil(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                           unsigned zoomLevel)
    : m_config(configuration), m_styleKey(key), m_zoomLevel(zoomLevel) {}

const std::string& KxMapStyleParamsUtil::GetDefaultKey() const {
  if (m_defaultKey.empty()) {
    const size_t dot = m_styleKey.rfind('.');
    m_defaultKey = dot == std::string::npos ? std::string("default") : m_styleKey.substr(0, dot + 1) + "default";
  }
  return m_defaultKey;
}

template <typename T>
void KxMapStyleParamsUtil::GetValue(const std::string& suffix, T& value) const {
  StyleParamsUtil::GetValue_(m_config, m_styleKey, suffix, GetDefaultKey(), m_zoomLevel, value);
}

// An int is searched as a double and truncated toward zero. Stored numbers
// outside the int range are clamped to it; a NaN keeps the caller's value.
template <>
void KxMapStyleParamsUtil::GetValue<int>(const std::string& suffix, int& value) const {
  double found = value;
  StyleParamsUtil::GetValuePrivate(m_config, m_styleKey, suffix, GetDefaultKey(), m_zoomLevel, found);
  value = TruncateToInt(found, value);
}

int KxMapStyleParamsUtil::TruncateToInt(double value, int fallback) {
  return std::isnan(value) ? fallback : Kx::math::saturatingIntegerPart<int>(value);
}

unsigned KxMapStyleParamsUtil::TruncateToUnsigned(double value) {
  return Kx::math::saturatingIntegerPart<unsigned>(value);
}

template <typename T>
void KxMapStyleParamsUtil::GetValue(const std::string& suffix, std::shared_ptr<std::vector<T>>& list) const {
  StyleParamsUtil::GetValue_(m_config, m_styleKey, suffix, GetDefaultKey(), list);
}

bool KxMapStyleParamsUtil::AnyTrue(const std::shared_ptr<std::vector<bool>>& list) {
  if (!list) return false;
  for (bool entry : *list)
    if (entry) return true;
  return false;
}

template <>
const double& KxMapStyleParamsUtil::DefaultEntry<double>() {
  static const double s_entry = 0.0;
  return s_entry;
}
template <>
const bool& KxMapStyleParamsUtil::DefaultEntry<bool>() {
  static const bool s_entry = false;
  return s_entry;
}
template <>
const std::string& KxMapStyleParamsUtil::DefaultEntry<std::string>() {
  // Never destroyed: styles are read on worker threads up to the process's end.
  static const std::string* const s_entry = new std::string;
  return *s_entry;
}
template <>
const KxMapColor& KxMapStyleParamsUtil::DefaultEntry<KxMapColor>() {
  static const KxMapColor s_entry(0, 0, 0, 255);
  return s_entry;
}

namespace StyleParamsUtil {

template <typename T>
bool GetValuePrivate(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                     const std::string& suffix, const std::string& defaultKey, unsigned zoomLevel, T& value) {
  const std::string level = std::to_string(zoomLevel);
  for (const std::string* base : {&key, &defaultKey}) {
    const std::string field = *base + suffix;
    for (const std::string& candidate : {field, field + "." + level}) {
      if (auto found = configuration->GetParamNoLog<T>(candidate)) {
        value = found.Get();
        return true;
      }
    }
  }
  return false;
}

template <typename T>
void GetValue_(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, const std::string& suffix,
               const std::string& defaultKey, unsigned zoomLevel, T& value) {
  GetValuePrivate(configuration, key, suffix, defaultKey, zoomLevel, value);
}

// An empty text found under the style key ends the search and keeps the
// caller's colour.
template <>
void GetValue_<KxMapColor>(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                           const std::string& suffix, const std::string& defaultKey, unsigned zoomLevel,
                           KxMapColor& value) {
  std::string text;
  GetValuePrivate(configuration, key, suffix, defaultKey, zoomLevel, text);
  if (!text.empty()) value = KxMapColor(text);
}

template <typename T>
bool GetValuePrivate(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                     const std::string& suffix, const std::string& defaultKey, std::shared_ptr<std::vector<T>>& list) {
  return ReadList(*configuration, key + suffix, list) || ReadList(*configuration, defaultKey + suffix, list);
}

template <typename T>
void GetValue_(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, const std::string& suffix,
               const std::string& defaultKey, std::shared_ptr<std::vector<T>>& list) {
  if (!GetValuePrivate(configuration, key, suffix, defaultKey, list))
    list = std::make_shared<std::vector<T>>(1, KxMapStyleParamsUtil::DefaultEntry<T>());
}

// Colour lists are searched as texts. No text at all gives opaque black; empty
// texts are skipped and take no level.
template <>
void GetValue_<KxMapColor>(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                           const std::string& suffix, const std::string& defaultKey,
                           std::shared_ptr<std::vector<KxMapColor>>& list) {
  list = std::make_shared<std::vector<KxMapColor>>();
  std::shared_ptr<std::vector<std::string>> texts;
  GetValuePrivate(configuration, key, suffix, defaultKey, texts);
  if (!texts || texts->empty()) {
    list->push_back(KxMapStyleParamsUtil::DefaultEntry<KxMapColor>());
    return;
  }
  for (const std::string& text : *texts)
    if (!text.empty()) list->push_back(KxMapColor(text));
}

#define KX_STYLE_SEARCH(T)                                                                                          \
  template bool GetValuePrivate<T>(const std::shared_ptr<KxMapConf>&, const std::string&, const std::string&,     \
                                   const std::string&, unsigned, T&);                                           \
  template bool GetValuePrivate<T>(const std::shared_ptr<KxMapConf>&, const std::string&, const std::string&,     \
                                   const std::string&, std::shared_ptr<std::vector<T>>&);                       \
  template void GetValue_<T>(const std::shared_ptr<KxMapConf>&, const std::string&, const std::string&,           \
                             const std::string&, unsigned, T&);                                                 \
  template void GetValue_<T>(const std::shared_ptr<KxMapConf>&, const std::string&, const std::string&,           \
                             const std::string&, std::shared_ptr<std::vector<T>>&);
KX_STYLE_SEARCH(double)
KX_STYLE_SEARCH(bool)
KX_STYLE_SEARCH(std::string)
#undef KX_STYLE_SEARCH

}  // namespace StyleParamsUtil

#define KX_STYLE_READ(T)                                                                         \
  template void KxMapStyleParamsUtil::GetValue<T>(const std::string&, T&) const;                 \
  template void KxMapStyleParamsUtil::GetValue<T>(const std::string&, std::shared_ptr<std::vector<T>>&) const;
KX_STYLE_READ(double)
KX_STYLE_READ(bool)
KX_STYLE_READ(std::string)
KX_STYLE_READ(KxMapColor)
#undef KX_STYLE_READ
