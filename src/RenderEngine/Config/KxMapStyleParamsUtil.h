#pragma once
// Reads the fields of one style from the view configuration: each field under
// the style key first, then under its group's "default" style ("edge.highway"
// falls back to "edge.default"). Nothing found keeps the caller's default; no
// lookup fails or logs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KxMapConf;
class KxMapColor;

class KxMapStyleParamsUtil {
 public:
  KxMapStyleParamsUtil(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                       unsigned zoomLevel = 0);

  // The style key with its last element replaced by "default"; worked out on
  // first use.
  const std::string& GetDefaultKey() const;

  // A scalar at the reader's zoom level; T is double, int, bool, std::string or
  // KxMapColor. `value` holds the caller's default and keeps it when nothing
  // is found.
  template <typename T>
  void GetValue(const std::string& suffix, T& value) const;

  // A per-level list; T is double, bool, std::string or KxMapColor. Never left
  // empty-handed: a field found nowhere gives one default entry.
  template <typename T>
  void GetValue(const std::string& suffix, std::shared_ptr<std::vector<T>>& list) const;

  // The index to read for `requested`: that level while the list reaches it,
  // otherwise the object's own level clamped to the last entry. An empty list
  // has no entry to name and gives 0; read lists through Entry.
  template <typename T>
  static unsigned GetZoomLevel(unsigned requested, unsigned own, const std::shared_ptr<std::vector<T>>& list) {
    const size_t n = list ? list->size() : 0;
    if (requested < n) return requested;
    if (n == 0) return 0;
    return own < n - 1 ? own : static_cast<unsigned>(n - 1);
  }

  // The entry a per-level accessor returns. A list that was not read, or was
  // read empty (a count whose first element is missing, a colour list of empty
  // texts), gives the type's default entry instead of reading past its end.
  template <typename T>
  static typename std::vector<T>::const_reference Entry(unsigned requested, unsigned own,
                                                        const std::shared_ptr<std::vector<T>>& list) {
    if (!list || list->empty()) return DefaultEntry<T>();
    return (*list)[GetZoomLevel(requested, own, list)];
  }

  // The single entry of a list found nowhere: 0.0, false, "", opaque black.
  template <typename T>
  static const T& DefaultEntry();

  static bool AnyTrue(const std::shared_ptr<std::vector<bool>>& list);

  // A document number truncated toward zero to an int. Numbers beyond the int
  // range are clamped to it and a NaN gives `fallback`, so no stored value
  // converts out of range.
  static int TruncateToInt(double value, int fallback);
  // A document number truncated toward zero to an unsigned. NaN and negative
  // numbers give 0, numbers beyond the range its largest value.
  static unsigned TruncateToUnsigned(double value);

 private:
  std::shared_ptr<KxMapConf> m_config;
  std::string m_styleKey;
  mutable std::string m_defaultKey;
  uint32_t m_zoomLevel;
};

template <>
void KxMapStyleParamsUtil::GetValue<int>(const std::string& suffix, int& value) const;
template <>
const double& KxMapStyleParamsUtil::DefaultEntry<double>();
template <>
const bool& KxMapStyleParamsUtil::DefaultEntry<bool>();
template <>
const std::string& KxMapStyleParamsUtil::DefaultEntry<std::string>();
template <>
const KxMapColor& KxMapStyleParamsUtil::DefaultEntry<KxMapColor>();

// The searches behind the reader, for readers that need another key, default
// key or zoom level. The configuration must not be empty.
namespace StyleParamsUtil {

// Scalar search (T: double, bool, std::string): key + suffix, then its entry
// at `zoomLevel` when it is an array, then the same under `defaultKey`. True
// when a value was found and copied into `value`.
template <typename T>
bool GetValuePrivate(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                     const std::string& suffix, const std::string& defaultKey, unsigned zoomLevel, T& value);
// As GetValuePrivate; for KxMapColor the text found, when not empty, is parsed.
template <typename T>
void GetValue_(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, const std::string& suffix,
               const std::string& defaultKey, unsigned zoomLevel, T& value);

// List search (T: double, bool, std::string): a single value or an array,
// under the style key, then under `defaultKey`. Leaves `list` an empty pointer
// when nothing was found; a found array may still give no entries.
template <typename T>
bool GetValuePrivate(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                     const std::string& suffix, const std::string& defaultKey, std::shared_ptr<std::vector<T>>& list);
// As GetValuePrivate, and a list found nowhere becomes one default entry; for
// KxMapColor the texts are parsed and empty texts skipped.
template <typename T>
void GetValue_(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, const std::string& suffix,
               const std::string& defaultKey, std::shared_ptr<std::vector<T>>& list);

template <>
void GetValue_<KxMapColor>(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                           const std::string& suffix, const std::string& defaultKey, unsigned zoomLevel,
                           KxMapColor& value);
template <>
void GetValue_<KxMapColor>(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                           const std::string& suffix, const std::string& defaultKey,
                           std::shared_ptr<std::vector<KxMapColor>>& list);

}  // namespace StyleParamsUtil
