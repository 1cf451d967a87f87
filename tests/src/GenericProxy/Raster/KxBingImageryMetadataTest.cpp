/*
 * Checks how a JSON metadata answer becomes a KxBingImageryMetadata and how that object then makes
 * tile URLs. Small helpers build the documents as text: one wraps members in the nested sets and
 * resources, another adds sizes and zoom levels, so a case changes only the part it is about. The
 * parsing tests look at accepted fields and at refusals with their reasons. The URL test skips
 * parsing and fills the fields by hand, so TileUrl is judged on its own.
 */
#include "GenericProxy/Raster/KxBingImageryMetadata.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TownImagery.h"

namespace {

// An empty optional means the document was refused. Callers that don't check the reason leave it
// null.
std::optional<KxBingImageryMetadata> Parse(const std::string& text, std::string* reason = nullptr) {
  return KxBingImageryMetadata::Parse(text.data(), text.size(), reason);
}

// The members land in the first resource of the first set, so they must be comma-separated JSON
// without outer braces.
std::string Resource(const std::string& members) {
  return R"({"resourceSets": [{"resources": [{)" + members + "}]}]}";
}

const std::string kUrl = R"("imageUrl": "http://{subdomain}.h/a{quadkey}.jpeg?mkt={culture}{token}")";
const std::string kSubdomains = R"("imageUrlSubdomains": ["t0", "t1", "t2", "t3"])";

// The values are strings because they are pasted in unquoted: a case can pass "\"256\"" to get
// JSON text, or 1e999, which no double can hold. Passing `rest` replaces both the URL and the
// subdomain list.
std::string Sized(const std::string& width, const std::string& height, const std::string& zoomMin,
                  const std::string& zoomMax, const std::string& rest = kUrl + ", " + kSubdomains) {
  return Resource(rest + R"(, "imageWidth": )" + width + R"(, "imageHeight": )" + height + R"(, "zoomMin": )" +
                  zoomMin + R"(, "zoomMax": )" + zoomMax);
}

TEST(KxBingImageryMetadataTest, ReadsTheFirstResourceOfTheFirstSet) {
  const auto metadata = Parse(Kx::Tools::TownImageryMetadata());
  // ASSERT stops the test here, as the lines below dereference the optional.
  ASSERT_TRUE(metadata);
  // Parsing keeps the placeholders as they are; TileUrl fills them for each tile.
  EXPECT_EQ("http://{subdomain}.localhost:PORT/tiles/a{quadkey}.jpeg?g=0&mkt={culture}", metadata->imageUrl);
  EXPECT_EQ((std::vector<std::string>{"t0", "t1", "t2", "t3"}), metadata->subdomains);
  EXPECT_EQ(256, metadata->imageWidth);
  EXPECT_EQ(256, metadata->imageHeight);
  EXPECT_EQ(1, metadata->zoomMin);
  EXPECT_EQ(19, metadata->zoomMax);

  // Without "{subdomain}", no subdomain list is needed; an integer part is read.
  const auto plain = Parse(Resource(
      R"("imageUrl": "http://h/{quadkey}", "imageWidth": 256.7, "imageHeight": 1, "zoomMin": 0, "zoomMax": 22)"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(256, plain->imageWidth);
  EXPECT_TRUE(plain->subdomains.empty());
}

TEST(KxBingImageryMetadataTest, HostileDocumentsAreRefused) {
  const char* const cases[][2] = {
      {"not JSON", "{\"resourceSets\": ["},
      {"no sets", "{}"},
      {"empty sets", R"({"resourceSets": []})"},
      {"sets not an array", R"({"resourceSets": {"resources": []}})"},
      {"no resources", R"({"resourceSets": [{}]})"},
      {"url a number", R"({"resourceSets": [{"resources": [{"imageUrl": 5, "imageWidth": 256, "imageHeight": 256,
                           "zoomMin": 1, "zoomMax": 19}]}]})"},
  };
  for (const auto& c : cases) EXPECT_FALSE(Parse(c[1])) << c[0];

  // The side in pixels is the image size times 2^zoomMax: 256 * 2^23 = 2^31 no longer fits a
  // signed 32-bit int and is refused, while 256 * 2^22 = 2^30 passes at the end of this test.
  const struct {
    const char* what;
    std::string document;
  } sized[] = {
      {"width 0", Sized("0", "256", "1", "19")},
      {"height negative", Sized("256", "-256", "1", "19")},
      {"width not a number", Sized("\"256\"", "256", "1", "19")},
      {"zoomMax missing", Resource(kUrl + ", " + kSubdomains + R"(, "imageWidth": 256, "imageHeight": 256, "zoomMin": 1)")},
      {"zoomMin negative", Sized("256", "256", "-1", "19")},
      {"zoomMin above zoomMax", Sized("256", "256", "12", "11")},
      {"2^31 pixels a side", Sized("256", "256", "1", "23")},
      {"zoomMax huge", Sized("1", "1", "1", "4000000000")},
      {"image huge", Sized("1e300", "256", "1", "2")},
      {"NaN-ish width", Sized("1e999", "256", "1", "2")},
      {"no subdomain list", Sized("256", "256", "1", "19", kUrl)},
      {"empty subdomain list", Sized("256", "256", "1", "19", kUrl + R"(, "imageUrlSubdomains": [])")},
      {"a subdomain not text", Sized("256", "256", "1", "19", kUrl + R"(, "imageUrlSubdomains": ["t0", 1])")},
      {"no {quadkey}", Sized("256", "256", "1", "19", R"("imageUrl": "http://{subdomain}.h/a.jpeg", )" + kSubdomains)},
      {"no placeholder", Sized("256", "256", "1", "19", R"("imageUrl": "http://h/a.jpeg")")},
  };
  for (const auto& c : sized) {
    // Declared inside the loop so that text left by an earlier case can't satisfy the check below.
    std::string reason;
    EXPECT_FALSE(Parse(c.document, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  // The largest accepted map: 2^30 pixels a side.
  EXPECT_TRUE(Parse(Sized("256", "128", "0", "22")));
}

TEST(KxBingImageryMetadataTest, UrlsFillEachPlaceholderWhereItStands) {
  KxBingImageryMetadata metadata;
  metadata.subdomains = {"t0", "t1", "t2", "t3"};
  metadata.imageUrl = "http://{subdomain}.h/tiles/a{quadkey}.jpeg?g=0&mkt={culture}&t={token}";
  // The last quadkey digit picks the subdomain: "1230" ends in 0 and gives t0, "32" gives t2. An
  // empty quadkey falls to the first, and {token} is replaced by nothing.
  EXPECT_EQ("http://t0.h/tiles/a1230.jpeg?g=0&mkt=en-us&t=", metadata.TileUrl("1230"));
  EXPECT_EQ("http://t1.h/tiles/a1.jpeg?g=0&mkt=en-us&t=", metadata.TileUrl("1"));
  EXPECT_EQ("http://t2.h/tiles/a32.jpeg?g=0&mkt=en-us&t=", metadata.TileUrl("32"));
  EXPECT_EQ("http://t3.h/tiles/a03.jpeg?g=0&mkt=en-us&t=", metadata.TileUrl("03"));
  EXPECT_EQ("http://t0.h/tiles/a.jpeg?g=0&mkt=en-us&t=", metadata.TileUrl(""));

  // Another order, and long values before short placeholders.
  metadata.imageUrl = "{token}{culture}/{quadkey}/{subdomain}";
  metadata.subdomains = {"a-rather-long-subdomain"};
  // The last digit is 3 but the list has one entry, so the choice must stay within the list's
  // size.
  EXPECT_EQ("en-us/0123012301230123/a-rather-long-subdomain", metadata.TileUrl("0123012301230123"));
  metadata.imageUrl = "http://{subdomain}.h/{culture}";
  // Without {quadkey} each tile would share one URL, so none is made.
  EXPECT_FALSE(metadata.TileUrl("1"));
  // A template of one host needs no subdomain.
  metadata.imageUrl = "http://h/{quadkey}";
  EXPECT_EQ("http://h/1", metadata.TileUrl("1"));
  metadata.subdomains.clear();
  EXPECT_EQ("http://h/1", metadata.TileUrl("1"));
  metadata.imageUrl = "http://{subdomain}.h/{quadkey}";
  // The template asks for a subdomain and the list was cleared above, so there is nothing to pick
  // from and no URL results.
  EXPECT_FALSE(metadata.TileUrl("1"));
}

}  // namespace
