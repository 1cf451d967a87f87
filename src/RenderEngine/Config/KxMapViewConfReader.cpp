/*
 * Answers each setting from the host's configuration first and from a lazily parsed built-in
 * document second, so a missing or retyped key still gives a value. Live and LiveArray wrap
 * built-in values in cells of their own, which makes both sources look alike to the caller. Once
 * and Positive go through Live, and every reader shares the one built-in document.
 */
#include "RenderEngine/Config/KxMapViewConfReader.h"

#include <cassert>
#include <cmath>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

namespace {

// Parsed on first need: only configurations that lack a setting pay for it.
// Never destroyed: worker threads read settings up to the process's end.
const KxMapConf& BuiltInConf() {
  // Initialisation of a function-local static is thread-safe, so threads that arrive together
  // still parse the document once.
  static const KxMapConf* const conf = new KxMapConf(configs_default_view_json);
  return *conf;
}

template <typename T>
const char* KindText();
template <>
const char* KindText<bool>() { return "bool"; }
template <>
const char* KindText<double>() { return "number"; }
template <>
const char* KindText<std::string>() { return "text"; }

template <typename T>
KxMapConfHandle<T> OwnCell(const T& value) {
  // No configuration holds this cell, so the handle stays at the built-in value even if the host
  // adds the key later.
  return KxMapConfHandle<T>(std::make_shared<KxMapConfCell<T>>(value));
}

// The elements a configuration holds under an array key: ".count" of them,
// fewer when one is missing or not a number.
std::vector<KxMapConfHandle<double>> ArrayCells(const KxMapConf& conf, const std::string& key) {
  std::vector<KxMapConfHandle<double>> cells;
  const auto count = conf.GetParamNoLog<double>(KxMapValueCountAddress(key));
  // A count of 2.9 reads elements 0 and 1; a NaN, a negative count or no count gives an empty
  // list.
  const int n = count ? KxMapStyleParamsUtil::TruncateToInt(count.Get(), 0) : 0;
  for (int i = 0; i < n; ++i) {
    auto element = conf.GetParamNoLog<double>(KxMapAppendIndex(key, i));
    // A gap ends the list: with a count of 4 and element 2 missing, elements 0 and 1 are returned
    // and element 3 is not looked at, so positions stay those of the document.
    if (!element) break;
    cells.push_back(element);
  }
  return cells;
}

}  // namespace

KxMapViewConfReader::KxMapViewConfReader(const std::shared_ptr<KxMapConf>& conf, Kx::Foundation::Topic& topic)
    : m_conf(conf), m_topic(topic) {}

template <typename T>
KxMapConfHandle<T> KxMapViewConfReader::Live(const std::string& key) const {
  if (m_conf) {
    if (auto found = m_conf->GetParamNoLog<T>(key)) return found;
  }
  const T value = BuiltIn<T>(key);
  KX_LOG(m_topic, LogLevel_Warning) << "\"" << key << "\" is missing or not a " << KindText<T>()
                                    << "; using the built-in value " << value;
  return OwnCell(value);
}

double KxMapViewConfReader::Positive(const std::string& key) const {
  // Once has already replaced a missing or retyped key; what is left to refuse here is a number
  // such as 0, -3 or NaN.
  const double value = Once<double>(key);
  if (std::isfinite(value) && value > 0) return value;
  const double builtIn = BuiltIn<double>(key);
  KX_LOG(m_topic, LogLevel_Warning) << "\"" << key << "\" is " << value << ", not a number above 0; using the built-in value "
                                    << builtIn;
  return builtIn;
}

std::vector<KxMapConfHandle<double>> KxMapViewConfReader::LiveArray(const std::string& key) const {
  std::vector<KxMapConfHandle<double>> cells;
  if (m_conf) cells = ArrayCells(*m_conf, key);
  // One readable element is enough to keep the host's list; built-in values are never mixed into
  // it.
  if (!cells.empty()) return cells;
  const std::vector<double> builtIn = BuiltInArray(key);
  KX_LOG(m_topic, LogLevel_Warning) << "\"" << key << "\" holds no list of numbers; using the " << builtIn.size()
                                    << " built-in values";
  for (double value : builtIn) cells.push_back(OwnCell(value));
  return cells;
}

template <typename T>
T KxMapViewConfReader::BuiltIn(const std::string& key) {
  const auto found = BuiltInConf().GetParamNoLog<T>(key);
  // With asserts compiled out, a key the built-in document lacks gives T(): false, 0 or an empty
  // text.
  assert(found && "a setting the built-in view document lacks");
  return found ? found.Get() : T();
}

template <typename T>
bool KxMapViewConfReader::HasBuiltIn(const std::string& key) {
  return static_cast<bool>(BuiltInConf().GetParamNoLog<T>(key));
}

std::vector<double> KxMapViewConfReader::BuiltInArray(const std::string& key) {
  std::vector<double> values;
  for (const auto& cell : ArrayCells(BuiltInConf(), key)) values.push_back(cell.Get());
  assert(!values.empty() && "an array the built-in view document lacks");
  return values;
}

// The template bodies live in this source file, so each type used elsewhere must be instantiated
// here; a new type needs a KindText as well.
template KxMapConfHandle<bool> KxMapViewConfReader::Live<bool>(const std::string&) const;
template KxMapConfHandle<double> KxMapViewConfReader::Live<double>(const std::string&) const;
template KxMapConfHandle<std::string> KxMapViewConfReader::Live<std::string>(const std::string&) const;
template bool KxMapViewConfReader::BuiltIn<bool>(const std::string&);
template double KxMapViewConfReader::BuiltIn<double>(const std::string&);
template std::string KxMapViewConfReader::BuiltIn<std::string>(const std::string&);
template bool KxMapViewConfReader::HasBuiltIn<bool>(const std::string&);
template bool KxMapViewConfReader::HasBuiltIn<double>(const std::string&);
template bool KxMapViewConfReader::HasBuiltIn<std::string>(const std::string&);
