#pragma once
// The imagery service's metadata document: the tile URL template of one
// imagery set, its image size, zoom range and subdomains, read from
// resourceSets[0].resources[0]. The document comes from the network, so an
// answer is accepted only when the tile arithmetic can trust it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KxBingImageryMetadata {
  std::string imageUrl;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t zoomMin = 0;
  int32_t zoomMax = 0;
  std::vector<std::string> subdomains;

  // The document's metadata, or nothing with the reason in `reason`: the
  // members missing or of the wrong type, a width or height below 1, a zoom
  // range not within 0 <= zoomMin <= zoomMax, a map of more than 2^30 pixels
  // a side at zoomMax, or a template that makes no URL (TemplateFault).
  static std::optional<KxBingImageryMetadata> Parse(const char* text, size_t length, std::string* reason);

  // Why the template makes no URL: it lacks "{quadkey}", so every image
  // would have the same address, or it names "{subdomain}" with no
  // subdomain to fill in. Null for a template that makes URLs.
  const char* TemplateFault() const;

  // The URL of an image: "{token}" dropped, "{culture}" made "en-us", and
  // "{quadkey}" and "{subdomain}" filled in, each where it stands in the
  // text at its turn, so any order of placeholders gives a whole URL. The
  // subdomain is picked by the quadkey's last digit. Nothing when the
  // template has a fault.
  std::optional<std::string> TileUrl(const std::string& quadkey) const;
};
