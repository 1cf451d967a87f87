/*
 * Builds a shape model from a JSON document, and converts a pair of model and canvas ids to and
 * from JSON. The reader descends from the document through its shapes to their points and
 * attributes; the first fault is logged where it is found and passed up as false, and Read then
 * returns null instead of the half-filled model. Structure is checked strictly, while a number of
 * the wrong type mostly just counts as 0. The functions that take text own the parsed tree and
 * free it, whereas modelFromJson leaves its document to the caller.
 */
#include "RenderEngine/Model/ModelFromJson.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <new>
#include <string>

#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Proxy/KxMapConfigData.h"
#include "foundation/Log.h"
#include "foundation/Math/Saturate.h"

using Kx::Foundation::LogLevel_Error;
using Kx::math::saturatingFloat;
using Kx::math::saturatingIntegerPart;

KX_LOG_INIT();
static Kx::Foundation::Topic s_modelTopic("Model");

namespace Kx {
namespace openGLMap {

namespace {

// A member's numeric value: a number as it is; where an integer is read,
// true counts 1; anything else 0.
double NumberOf(const cJSON* item, bool integer) {
  // The cJSON type checks accept a null item, which therefore also gives 0. A quoted "12" gives 0
  // too, since strings are not converted.
  if (cJSON_IsNumber(item)) return item->valuedouble;
  if (integer && cJSON_IsTrue(item)) return 1;
  return 0;
}

// Truncation goes toward zero: 2.9 gives 2, and both 0.9 and -0.5 give zero. As a shape's type,
// those last two therefore make a polygon.
double IntegerOf(const cJSON* item) { return std::trunc(NumberOf(item, true)); }

// Reads one document; the first fault ends the reading with its reason.
class ShapeModelReader {
 public:
  std::shared_ptr<Model> Read(const cJSON* document) {
    auto model = std::make_shared<Model>();
    return ReadModel(document, *model) ? model : nullptr;
  }

 private:
  bool ReadModel(const cJSON* document, Model& model) {
    if (!document) return Refuse("no document (not JSON)");
    if (!cJSON_IsObject(document)) return Refuse("the document is not a JSON object");
    const cJSON* shapes = Member(document, "shapes", "the document");
    // Member has already logged the reason, so a bare false is enough; a second Refuse would log
    // the same fault twice.
    if (!shapes) return false;
    if (!cJSON_IsArray(shapes)) return Refuse("\"shapes\" is not an array");
    int index = 0;
    // Following the sibling links visits each element once, where cJSON_GetArrayItem would walk
    // from the start for every index. The index serves only the messages.
    for (const cJSON* shape = shapes->child; shape; shape = shape->next, ++index) {
      if (!ReadShape(shape, "shapes[" + std::to_string(index) + "]", model)) return false;
    }
    return true;
  }

  bool ReadShape(const cJSON* shape, const std::string& where, Model& model) {
    if (!cJSON_IsObject(shape)) return Refuse(where + " is not an object");
    const cJSON* path = Member(shape, "path", where);
    // Each lookup runs only if the one before it succeeded, so a shape lacking several members
    // logs just the first. A null attribute then stands for any of the three being missing.
    const cJSON* type = path ? Member(shape, "type", where) : nullptr;
    const cJSON* attribute = type ? Member(shape, "attribute", where) : nullptr;
    if (!attribute) return false;
    if (!cJSON_IsArray(path)) return Refuse(where + ".\"path\" is not an array");
    if (!cJSON_IsObject(attribute)) return Refuse(where + ".\"attribute\" is not an object");

    std::deque<LatLonAlt> coordinates;
    int index = 0;
    for (const cJSON* point = path->child; point; point = point->next, ++index) {
      const std::string at = where + ".path[" + std::to_string(index) + "]";
      if (!cJSON_IsObject(point)) return Refuse(at + " is not an object");
      const cJSON* lat = Member(point, "lat", at);
      const cJSON* lon = lat ? Member(point, "lon", at) : nullptr;
      const cJSON* alt = lon ? Member(point, "alt", at) : nullptr;
      if (!alt) return false;
      // A coordinate must be present but need not be a number: "lat": true is read as 0, because
      // true counts as 1 only where integers are read.
      coordinates.emplace_back(NumberOf(lat, false), NumberOf(lon, false), NumberOf(alt, false));
    }

    ShapeAttributes attributes("style");
    if (!ReadAttributes(attribute, where + ".attribute", attributes)) return false;
    // Only an integer part of 0 makes a polygon; every other value a polyline.
    if (IntegerOf(type) == 0) {
      Polygon<LatLonAlt> polygon(attributes);
      polygon.SetCoordinates(coordinates);
      // Add returns nothing, so a shape it turns down, for instance over a point that does not
      // project, is logged there and left out while the rest of the document is still read.
      model.Add(polygon);
    } else {
      Polyline<LatLonAlt> polyline(attributes);
      polyline.SetCoordinates(coordinates);
      model.Add(polyline);
    }
    return true;
  }

  bool ReadAttributes(const cJSON* attribute, const std::string& where, ShapeAttributes& attributes) {
    // These spellings belong to the format, "scretchFactor" included: a document that spells a key
    // otherwise is refused.
    const char* const required[] = {"scretchFactor", "textureResourceHeight", "textureResourceWidth", "lineWidth",
                                    "color"};
    // Checking all required keys first means the lookups further down cannot return null, and no
    // attribute is set before the check has passed.
    for (const char* key : required) {
      if (!Member(attribute, key, where)) return false;
    }
    // The texture name is the one optional member; when present it must be a string, because
    // valuestring is read from it below.
    const cJSON* name = cJSON_GetObjectItem(attribute, "textureResourceName");
    if (name && !cJSON_IsString(name)) return Refuse(where + ".\"textureResourceName\" is not a string");

    attributes.SetStretchFactor(saturatingFloat(NumberOf(cJSON_GetObjectItem(attribute, "scretchFactor"), false)));
    attributes.SetTextureHeight(
        saturatingIntegerPart<uint32_t>(NumberOf(cJSON_GetObjectItem(attribute, "textureResourceHeight"), true)));
    attributes.SetTextureWidth(
        saturatingIntegerPart<uint32_t>(NumberOf(cJSON_GetObjectItem(attribute, "textureResourceWidth"), true)));
    // The name becomes a resource path: one that would leave the resource
    // directory or fetch a URL is dropped, and the shape goes without.
    if (name && KxMapConfigData::IsSafeResourceName(name->valuestring, "texture name"))
      attributes.SetTextureName(name->valuestring);
    // The width loses its fraction before the conversion: 2.7 becomes 2 and 0.5 becomes 0. The
    // stretch factor above keeps its fraction.
    attributes.SetLineWidth(saturatingFloat(IntegerOf(cJSON_GetObjectItem(attribute, "lineWidth"))));
    // Bits 16 to 23 red, 8 to 15 green, 0 to 7 blue; higher bits are ignored.
    const uint64_t color = static_cast<uint64_t>(
        saturatingIntegerPart<int64_t>(NumberOf(cJSON_GetObjectItem(attribute, "color"), true)));
    // For example 16744448, which is 0xFF8000, gives red 255, green 128 and blue 0. A value of -1
    // has all bits set and gives white. The document cannot set alpha, which starts opaque.
    attributes.SetColor(static_cast<unsigned char>(color >> 16), static_cast<unsigned char>(color >> 8),
                        static_cast<unsigned char>(color), 255);
    return true;
  }

  // The member `key` of `object`; a missing one refuses the document.
  const cJSON* Member(const cJSON* object, const char* key, const std::string& where) {
    // cJSON_GetObjectItem ignores case, so "Lat" is found for "lat"; of several matching members
    // the first is used.
    const cJSON* item = cJSON_GetObjectItem(object, key);
    if (!item) Refuse(where + " has no \"" + key + "\"");
    return item;
  }

  // The result is always false, so that a caller can log and fail in one return statement.
  bool Refuse(const std::string& reason) {
    KX_LOG(s_modelTopic, LogLevel_Error) << "Shape model refused: " << reason;
    return false;
  }
};

}  // namespace

std::shared_ptr<Model> modelFromJson(cJSON* document) {
  return ShapeModelReader().Read(document);
}

std::shared_ptr<Model> modelFromJsonText(const std::string& text, std::string* reason) {
  // cJSON_Parse stops after the first complete value, so text that follows it is ignored. A null
  // result is passed on as it is, and the reader refuses it.
  const std::unique_ptr<cJSON, void (*)(cJSON*)> document(cJSON_Parse(text.c_str()), cJSON_Delete);
  // The reader logs why it refuses, a text that is not JSON too.
  std::shared_ptr<Model> model = modelFromJson(document.get());
  // The reason is written only on failure and is a general one; the exact fault is in the log. On
  // success the caller's string keeps its content.
  if (!model && reason) *reason = document ? "the document describes no shape model" : "the text is not JSON";
  return model;
}

std::string shapeModelResultJson(int32_t modelId, int32_t canvasId) {
  const std::unique_ptr<cJSON, void (*)(cJSON*)> object(cJSON_CreateObject(), cJSON_Delete);
  // cJSON_AddNumberToObject returns null when it cannot allocate. The throw still frees the object
  // through its unique_ptr.
  if (!object || !cJSON_AddNumberToObject(object.get(), "modelId", modelId) ||
      !cJSON_AddNumberToObject(object.get(), "canvasId", canvasId)) {
    throw std::bad_alloc();
  }
  // The text comes from cJSON's allocator and must go back through cJSON_free. The return copies
  // it into a string before the buffer is freed.
  const std::unique_ptr<char, void (*)(void*)> printed(cJSON_Print(object.get()), cJSON_free);
  if (!printed) throw std::bad_alloc();
  return printed.get();
}

std::optional<ShapeModelResult> shapeModelResultFromJson(const std::string& text) {
  const std::unique_ptr<cJSON, void (*)(cJSON*)> document(cJSON_Parse(text.c_str()), cJSON_Delete);
  // The lookup accepts a null document and returns null, so text that does not parse ends in
  // nullopt without a check of its own. Unlike the shape reader, these lookups are case-sensitive.
  const cJSON* modelId = cJSON_GetObjectItemCaseSensitive(document.get(), "modelId");
  const cJSON* canvasId = cJSON_GetObjectItemCaseSensitive(document.get(), "canvasId");
  // Both ids must be real JSON numbers; a quoted "7" for either one gives nullopt. A number that
  // passes is cut to an int: 7.9 becomes 7, and 3000000000 becomes 2147483647.
  if (!cJSON_IsNumber(modelId) || !cJSON_IsNumber(canvasId)) return std::nullopt;
  // The parser clamps each number's int to the int range.
  return ShapeModelResult{modelId->valueint, canvasId->valueint};
}

}  // namespace openGLMap
}  // namespace Kx
