#pragma once
// Reads the settings an overlay needs from a view configuration so that a
// host document cannot take them away: a key that is missing or holds
// another type is logged once, as a warning on the reader's topic, and
// answered with the value of the built-in view document. Live readers get a
// handle that is never empty; a handle of a key that was found follows later
// in-place changes of the key.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapConf;
namespace Kx {
namespace Foundation {
class Topic;
}
}  // namespace Kx

class KxMapViewConfReader {
 public:
  KxMapViewConfReader(const std::shared_ptr<KxMapConf>& conf, Kx::Foundation::Topic& topic);

  // T is bool, double or std::string.
  template <typename T>
  KxMapConfHandle<T> Live(const std::string& key) const;
  template <typename T>
  T Once(const std::string& key) const {
    return Live<T>(key).Get();
  }
  // A number that is finite and above 0; any other is logged and replaced by
  // the built-in value.
  double Positive(const std::string& key) const;
  // The elements of an array of numbers, as many as ".count" names and the
  // array holds; a missing, empty or retyped array is logged and replaced by
  // the built-in elements. Never empty.
  std::vector<KxMapConfHandle<double>> LiveArray(const std::string& key) const;

  // The key's value in the built-in view document.
  template <typename T>
  static T BuiltIn(const std::string& key);
  // Whether the built-in view document holds the key with that type.
  template <typename T>
  static bool HasBuiltIn(const std::string& key);
  static std::vector<double> BuiltInArray(const std::string& key);

 private:
  std::shared_ptr<KxMapConf> m_conf;
  Kx::Foundation::Topic& m_topic;
};
