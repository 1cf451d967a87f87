#pragma once
// The settings of one named style animation: the view configuration's keys
// made of the name and a suffix (traffic.CONGESTED and ".pulse_duration"
// give traffic.CONGESTED.pulse_duration). A host document may remove or
// retype any of them. A key the built-in view document holds then reads its
// built-in value, with one Warning for that key; a record that needs a key
// neither document holds is made still instead, with one Warning for the
// record.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"

class KxMapConf;

class KxMapAnimationKeys {
 public:
  KxMapAnimationKeys(const std::shared_ptr<KxMapConf>& conf, const std::string& name);

  const std::string& Name() const { return m_name; }
  // True when the view configuration or the built-in document holds the key
  // with the type T.
  template <typename T>
  bool Has(const char* suffix) const;
  // A live handle of the key, the built-in value when the view lacks it.
  // Only for keys that Has.
  template <typename T>
  KxMapConfHandle<T> Live(const char* suffix) const;
  // The view's live handle of the key, else a cell of `neutral`; silent.
  template <typename T>
  KxMapConfHandle<T> LiveOr(const char* suffix, const T& neutral) const;
  // A handle of a cell of its own holding value.
  template <typename T>
  static KxMapConfHandle<T> Fixed(const T& value) {
    return KxMapConfHandle<T>(std::make_shared<KxMapConfCell<T>>(value));
  }
  // The record's one Warning: it stays still because the suffix's key is
  // not to be had.
  void LogStill(const char* suffix) const;

 private:
  std::string Key(const char* suffix) const { return m_name + suffix; }

  std::shared_ptr<KxMapConf> m_conf;
  std::string m_name;
  KxMapViewConfReader m_reader;
};
