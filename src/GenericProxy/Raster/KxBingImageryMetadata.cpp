/*
 * Turns a JSON answer into checked metadata and builds image URLs from it. Parse walks to the
 * first resource, copies its members, and then tests sizes, zoom range and template, giving up
 * with a reason at the first failure. TileUrl repeats the template test, because metadata can also
 * be filled in by hand without passing through Parse.
 */
#include "GenericProxy/Raster/KxBingImageryMetadata.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "foundation/Math/Saturate.h"

namespace {

// Pixel coordinates are 32-bit: the largest map side they may address.
const int64_t kMaxMapSide = int64_t(1) << 30;

// Plain constants: the raster workers read them up to the process's end.
constexpr std::string_view kSubdomain = "{subdomain}";
constexpr std::string_view kQuadkey = "{quadkey}";

using Document = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// A null object gives null, as cJSON's lookups accept it, so calls can be chained and only the
// last result needs a check.
const cJSON* FirstOf(const cJSON* object, const char* name) {
  const cJSON* array = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsArray(array) ? cJSON_GetArrayItem(array, 0) : nullptr;
}

bool ReadInteger(const cJSON* resource, const char* name, int32_t* value) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(resource, name);
  if (!cJSON_IsNumber(item)) return false;
  *value = Kx::math::saturatingIntegerPart<int32_t>(item->valuedouble);
  return true;
}

std::optional<KxBingImageryMetadata> Refuse(std::string* reason, const char* why) {
  if (reason) *reason = why;
  return std::nullopt;
}

}  // namespace

std::optional<KxBingImageryMetadata> KxBingImageryMetadata::Parse(const char* text, size_t length,
                                                                  std::string* reason) {
  // The length is passed along, so the text need not end in a null character. The tree is freed on
  // every return, which is why strings are copied into the metadata.
  const Document document(cJSON_ParseWithLength(text, length), &cJSON_Delete);
  if (!document) return Refuse(reason, "not JSON");
  const cJSON* resource = FirstOf(FirstOf(document.get(), "resourceSets"), "resources");
  if (!resource) return Refuse(reason, "no resourceSets[0].resources[0]");

  KxBingImageryMetadata metadata;
  const cJSON* imageUrl = cJSON_GetObjectItemCaseSensitive(resource, "imageUrl");
  if (!cJSON_IsString(imageUrl)) return Refuse(reason, "no imageUrl text");
  metadata.imageUrl = imageUrl->valuestring;
  if (!ReadInteger(resource, "imageWidth", &metadata.imageWidth) ||
      !ReadInteger(resource, "imageHeight", &metadata.imageHeight) ||
      !ReadInteger(resource, "zoomMin", &metadata.zoomMin) || !ReadInteger(resource, "zoomMax", &metadata.zoomMax)) {
    return Refuse(reason, "imageWidth, imageHeight, zoomMin or zoomMax is not a number");
  }
  const cJSON* subdomains = cJSON_GetObjectItemCaseSensitive(resource, "imageUrlSubdomains");
  // A missing list is accepted here; it matters only when the template names a subdomain, which
  // TemplateFault checks below.
  if (cJSON_IsArray(subdomains)) {
    const cJSON* subdomain = nullptr;
    cJSON_ArrayForEach(subdomain, subdomains) {
      if (!cJSON_IsString(subdomain)) return Refuse(reason, "a subdomain is not text");
      metadata.subdomains.push_back(subdomain->valuestring);
    }
  }

  if (metadata.imageWidth < 1 || metadata.imageHeight < 1) return Refuse(reason, "an image size below 1");
  if (metadata.zoomMin < 0 || metadata.zoomMin > metadata.zoomMax) return Refuse(reason, "a bad zoom range");
  const int64_t side = std::max(metadata.imageWidth, metadata.imageHeight);
  // The zoom is tested first to keep the shift within range; the check above has ruled out
  // negatives. For 256-pixel images zoomMax 22 passes, as 2^30 >> 22 is 256, while 23 leaves 128
  // and is refused.
  if (metadata.zoomMax > 30 || side > (kMaxMapSide >> metadata.zoomMax)) {
    return Refuse(reason, "a map too large at zoomMax");
  }
  if (const char* fault = metadata.TemplateFault()) return Refuse(reason, fault);
  return metadata;
}

const char* KxBingImageryMetadata::TemplateFault() const {
  if (imageUrl.find(kQuadkey) == std::string::npos) return "a template without {quadkey}";
  if (imageUrl.find(kSubdomain) != std::string::npos && subdomains.empty()) {
    return "a template with {subdomain} but no subdomains";
  }
  return nullptr;
}

std::optional<std::string> KxBingImageryMetadata::TileUrl(const std::string& quadkey) const {
  if (TemplateFault()) return std::nullopt;
  // An empty quadkey counts as digit 0. With three subdomains a last digit of 2 picks the third,
  // and 3 wraps round to the first.
  const size_t digit = quadkey.empty() ? 0 : size_t(static_cast<unsigned char>(quadkey.back()) - '0');
  std::string url = imageUrl;
  // Fills the first occurrence only, and searches afresh each time because earlier replacements
  // shift the text.
  const auto replace = [&url](std::string_view placeholder, const std::string& value) {
    const size_t at = url.find(placeholder);
    if (at != std::string::npos) url.replace(at, placeholder.size(), value);
  };
  replace("{token}", "");
  replace("{culture}", "en-us");
  replace(kQuadkey, quadkey);
  // A template without "{subdomain}" may come with an empty list, and the remainder must not be
  // taken by zero.
  if (!subdomains.empty()) replace(kSubdomain, subdomains[digit % subdomains.size()]);
  return url;
}
