/*
 * Drives the engine's host calls for graphics, models, annotations and default styles, and checks
 * their results against the registry, the canvas's layers, the cull system and the log. A creating
 * call gives a handle that Registry() resolves at once, while the canvas files the annotation at
 * the next Update; most tests look on both sides of that step. Files load on workers, so tests
 * that need their content run frames until it is there. Refused input shows as a null or empty
 * handle or a false result, mostly with a log line, so a LogCapture is opened or cleared just
 * before the call it watches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KxMapEngineAnnotationsFixture.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapArrowParams.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Model/Model.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "support/ImageFixtures.h"
#include "support/LogCapture.h"
#include "support/ManualResourceProxy.h"
#include "support/ModelDataBlob.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using Annotation = IKxMapEngine::Annotation;
using View = IKxMapEngine::View;

namespace {

// An empty handle is not a null one: AddAnnotationGraphic returns an object even when nothing was
// loaded, and GraphicTexture tells whether it stands for a texture.
TEST_F(KxMapEngineAnnotationsTest, GraphicsAreRegisteredTexturesSharedByName) {
  // Later counts are compared with this one, so the test does not depend on how many graphics the
  // engine already holds.
  const size_t before = m_engine->GraphicCount();
  // A zero size loads nothing: the handle is empty and its removal false.
  const unsigned char pixels[4 * 16] = {};
  const auto empty = m_engine->AddAnnotationGraphic(pixels, 0, 16);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(KxMapEngine::GraphicTexture(empty));
  EXPECT_EQ(before, m_engine->GraphicCount());
  EXPECT_FALSE(m_engine->RemoveAnnotationGraphic(empty));

  // A size whose bytes exceed 32 bits registers nothing either.
  EXPECT_FALSE(KxMapEngine::GraphicTexture(m_engine->AddAnnotationGraphic(pixels, 65536, 16384)));
  // 65536 times 16384 is 2^30 pixels, and at four bytes each 2^32 bytes, which wraps to 0 in 32
  // bits. The array has only 64 bytes, so the size must be refused before a pixel is read.
  EXPECT_EQ(before, m_engine->GraphicCount());

  // Two handles of one name share one texture; the first removal takes it
  // out of the registry.
  const auto first = m_engine->AddAnnotationGraphic(std::string("pin.png"));
  const auto second = m_engine->AddAnnotationGraphic(std::string("pin.png"));
  ASSERT_TRUE(KxMapEngine::GraphicTexture(first));
  // The same name gives the same texture object, so the registry grows by one and not by two.
  EXPECT_EQ(KxMapEngine::GraphicTexture(first), KxMapEngine::GraphicTexture(second));
  EXPECT_EQ(before + 1, m_engine->GraphicCount());
  EXPECT_TRUE(m_engine->RemoveAnnotationGraphic(first));
  // The handle still exists, but its texture left the registry with the first removal, so there is
  // nothing more to take out.
  EXPECT_FALSE(m_engine->RemoveAnnotationGraphic(second));

  // Opened only now, so the line found below comes from the null handle.
  LogCapture log;
  EXPECT_FALSE(m_engine->RemoveAnnotationGraphic(nullptr));
  EXPECT_TRUE(log.Contains("IKxMapEngine::RemoveAnnotationGraphic: invalid GraphicId\n"));
}

// Graphics become textures on the device: decoded on the loader's workers
// and uploaded by the frame.
TEST_F(KxMapEngineAnnotationsTest, GraphicsUploadAtTheNextFrames) {
  // Sixteen pixels of four bytes, the size that the width and height below promise.
  std::vector<unsigned char> pixels(4 * 4 * 4, 0xff);
  const auto raw = m_engine->AddAnnotationGraphic(pixels.data(), 4, 4);
  const auto named = m_engine->AddAnnotationGraphic(std::string("flag.png"));
  const auto rawTexture = KxMapEngine::GraphicTexture(raw);
  const auto namedTexture = KxMapEngine::GraphicTexture(named);
  ASSERT_TRUE(rawTexture);
  ASSERT_TRUE(namedTexture);
  // The decoding threads set the pace, so no fixed number of frames would be enough; both textures
  // are waited for together.
  ASSERT_TRUE(FramesUntil([&] { return rawTexture->IsLoaded() && namedTexture->IsLoaded(); }));
  // The raw graphic keeps the size given by the caller, while the named one gets its size from the
  // decoded file, which the fixture wrote as 2 by 2.
  EXPECT_EQ(4u, rawTexture->GetImageWidth());
  EXPECT_EQ(2u, namedTexture->GetImageWidth());
}

// Host names become resource paths: names that would leave the resource
// directory or fetch from the network give empty handles and no icons.
TEST_F(KxMapEngineAnnotationsTest, NamesLeavingTheResourceDirectoryAreRefused) {
  // The names climb out at the start, climb out after a folder, use a backslash, give a network
  // address, hide a zero byte, or are the parent folder itself. The explicit length 8 keeps the
  // zero byte and what follows it; without it the string would end at "pin".
  const std::vector<std::string> names = {"../pin.png",     "icons/../../pin.png", "..\\pin.png",
                                          "http://host/pin", std::string("pin\0.png", 8), ".."};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    LogCapture log;
    // Both calls return a handle to something that was never registered: the graphic has no
    // texture, and the model cannot be removed.
    EXPECT_FALSE(KxMapEngine::GraphicTexture(m_engine->AddAnnotationGraphic(name)));
    EXPECT_FALSE(m_engine->RemoveModel(m_engine->AddModel(name)));
    EXPECT_TRUE(log.Contains("refused"));
    // A 2D annotation needs its icon; a 3D one is made without.
    EXPECT_FALSE(m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_2D, name), nullptr, nullptr));
    const Annotation* handle = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed, name), nullptr,
                                                          nullptr);
    ASSERT_TRUE(handle);
    // The icon record exists even without an icon; only its texture is null, so code that reads
    // the record must check the texture.
    EXPECT_FALSE(Registry().IdToAnnotation3D(handle)->GetIconTextureInfo()->texture);
  }
}

// Builds the same annotation through both overloads and compares their records, so the defaults of
// the short form are pinned to the rectangle 0, 0, 1, 1.
TEST_F(KxMapEngineAnnotationsTest, TheShortAdd2DFormSpansTheWholeGraphic) {
  const auto graphic = m_engine->AddAnnotationGraphic(std::string("pin.png"));
  const Annotation* shortForm = m_engine->Add2DAnnotation(m_view, kLayer, graphic, 10, 20, 30, 40);
  const Annotation* longForm = m_engine->Add2DAnnotation(m_view, kLayer, graphic, 10, 20, 30, 40, 0, 0, 1, 1);
  ASSERT_TRUE(shortForm);
  ASSERT_TRUE(longForm);
  for (const Annotation* handle : {shortForm, longForm}) {
    const auto record = Registry().IdToAnnotation2D(handle)->GetIconTextureInfo();
    EXPECT_EQ(KxMapEngine::GraphicTexture(graphic), record->texture);
    // An annotation made from a graphic has a texture but no icon name.
    EXPECT_EQ("", record->name);
    EXPECT_EQ((std::vector<float>{0, 0, 1, 1}),
              (std::vector<float>{record->left, record->bottom, record->right, record->top}));
  }
  // No graphic, or a view that does not exist: nothing.
  EXPECT_FALSE(m_engine->Add2DAnnotation(m_view, kLayer, nullptr, 10, 20, 30, 40));
  EXPECT_FALSE(m_engine->Add2DAnnotation(nullptr, kLayer, graphic, 10, 20, 30, 40));
  // The two good annotations are registered but not filed yet. After the Update the layer holds
  // exactly two, so the refused calls left nothing behind to be filed.
  EXPECT_TRUE(m_canvas->GetAnnotation2DLayers().empty());
  m_engine->Update(0.01f);
  EXPECT_EQ(2u, m_canvas->GetAnnotation2DLayers().at(kLayer).size());
}

// Covers two kinds of model: those made from a source name or bytes, which the engine counts in
// ModelCount, and shape models, which the caller shares with the engine.
TEST_F(KxMapEngineAnnotationsTest, ModelsAndShapeModels) {
  {
    LogCapture log;
    // An empty source still gives a handle, but no model stands behind it, so the removal is
    // false.
    const auto empty = m_engine->AddModel(std::string());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(m_engine->RemoveModel(empty));
    EXPECT_TRUE(log.Contains("KxMapEngine::AddModel(std::string source): empty string for model source"));
  }
  {
    LogCapture log;
    // No bytes means no model. The failure is reported only by the call that tries to place it.
    const auto noData = m_engine->AddModel(nullptr, 0);
    EXPECT_FALSE(m_engine->AddModelAnnotation(m_view, kLayer, noData, 1, 2, 3));
    EXPECT_TRUE(log.Contains("KxMapEngine::AddModelAnnotation(): null model\n"));
  }
  // Model data parsed at once; the handle removes it once, and a second
  // time while the model still exists.
  const unsigned char data[4] = {1, 2, 3, 4};
  const auto model = m_engine->AddModel(data, 4);
  // No frame has run since AddModel, so bytes are registered within the call itself, unlike a
  // file, which is filled later.
  EXPECT_EQ(1u, m_engine->ModelCount());
  const Annotation* handle = m_engine->AddModelAnnotation(m_view, kLayer, model, 100, 200, 3);
  ASSERT_TRUE(handle);
  const auto annotation = Registry().IdToAnnotationModel(handle);
  ASSERT_TRUE(annotation);
  EXPECT_EQ(200.0, annotation->GetPosition()[1]);
  // The registry knows the annotation already; the model layer and the cull system's object map
  // receive it in the Update below.
  EXPECT_TRUE(m_canvas->GetAnnotationModelLayers().empty());
  m_engine->Update(0.01f);
  EXPECT_EQ(1u, m_canvas->GetAnnotationModelLayers().at(kLayer).count(annotation));
  EXPECT_EQ(1u, m_canvas->CullSystem()->SystemObjectMap().count(annotation->GetCullObject()));
  // Placed while the view shows models.
  EXPECT_EQ(KxMapCullObject::eHost_Model, annotation->GetCullObject()->HostKind());
  // The model can be removed while its annotation is still on the canvas, and the count drops at
  // once.
  EXPECT_TRUE(m_engine->RemoveModel(model));
  EXPECT_EQ(0u, m_engine->ModelCount());

  // Shape models: alpha changes need a view; an instance needs the model.
  auto shape = std::make_shared<Kx::openGLMap::Model>();
  // The variable shape keeps its own reference, which is why the handle stays usable through the
  // steps that follow.
  const auto shapeHandle = m_engine->AddModel(shape);
  EXPECT_FALSE(m_engine->AddModel(std::shared_ptr<Kx::openGLMap::Model>()));
  EXPECT_TRUE(m_engine->SetModelAlphaValue(shapeHandle, 128));
  // This was the only view, so the next alpha change has none to act on and fails, although the
  // model is still alive.
  ASSERT_TRUE(m_engine->DeleteView(m_view));
  EXPECT_FALSE(m_engine->SetModelAlphaValue(shapeHandle, 128));
  // An instance belongs to a view, so a new one is needed before it can be added.
  const View* view = MakeView(m_engine->GetDefaultConfig());
  const IKxMapEngine::KxCanvasModel* instance = m_engine->AddModelInstance(view, shapeHandle);
  EXPECT_TRUE(instance);
  EXPECT_TRUE(m_engine->RemoveModelInstance(view, instance));
  EXPECT_TRUE(m_engine->RemoveModel(shapeHandle));
  // A shape model nothing holds any more has gone.
  auto gone = std::make_shared<Kx::openGLMap::Model>();
  const auto goneHandle = m_engine->AddModel(gone);
  // The first removal succeeds because the local pointer still holds the model. Once that is reset
  // the model is gone, and the same handle yields neither an instance nor a second removal.
  EXPECT_TRUE(m_engine->RemoveModel(goneHandle));
  gone.reset();
  EXPECT_FALSE(m_engine->AddModelInstance(view, goneHandle));
  EXPECT_FALSE(m_engine->RemoveModel(goneHandle));
}

// A model file is requested from the resource proxy and loads on a worker;
// the model exists, empty, from the moment the handle is returned, and is
// filled with the file's vertices and image once the file has loaded.
TEST_F(KxMapEngineAnnotationsTest, AModelFileLoadsThroughTheResourceProxy) {
  // Twelve vertices and an image, so that both parts of the file can be seen to arrive.
  Kx::Test::ModelDataSpec spec;
  spec.vertices = 12;
  spec.image = Kx::Test::SmallPng();
  // Written below models/ but requested as plain "car.bin": the engine adds the folder to the
  // name.
  WriteResource("models/car.bin", Kx::Test::ModelDataBlob(spec));
  // The "Added model" line expected below is an Info line, so the topic's level is lowered to let
  // it through for this scope.
  Kx::Test::TopicLevelScope info("KxMapEngine", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  const auto model = m_engine->AddModel(std::string("car.bin"));
  // The handle holds the model weakly. The test locks it to keep it alive while it polls.
  const std::shared_ptr<KxMapModel> loaded = KxMapEngine::ModelImpl::Open(model)->model.lock();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(log.Contains("KxMapEngine::AddModel(std::string source): Added model:car.bin"));
  EXPECT_EQ(1u, m_engine->ModelCount());
  EXPECT_TRUE(m_engine->AddModelAnnotation(m_view, kLayer, model, 0, 0, 0));
  // Counts into a fresh buffer at each call. The check after the wait calls it again and still
  // gets 12, so despite its name MoveToBuffer leaves the vertices in the model.
  auto vertexCount = [&loaded] {
    auto vertices = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
    loaded->MoveToBuffer(vertices);
    return vertices->size();
  };
  // Vertices and texture need not arrive in the same frame, so the wait is for both.
  ASSERT_TRUE(FramesUntil([&] { return vertexCount() > 0 && loaded->GetTexture(); }));
  EXPECT_EQ(12u, vertexCount());

  // A second engine is created after the factory lost its resource proxy, so this one has nowhere
  // to request files from. The first engine is left alone.
  m_factory->resource.reset();
  auto engine = CreateEngine();
  ASSERT_TRUE(engine);
  log.Clear();
  const auto none = engine->AddModel(std::string("car.bin"));
  EXPECT_FALSE(engine->RemoveModel(none));
  EXPECT_TRUE(log.Contains("Invalid resource proxy with source=car.bin"));
}

// A model whose file is still loading: its package waits in the queue while
// the annotation lasts, and goes, with the model, once the annotation is
// removed. A model whose file is missing has all it will get: its package is
// done, drawing nothing.
TEST_F(KxMapEngineAnnotationsTest, AWaitingModelPackageIsDroppedWithItsAnnotation) {
  // This proxy leaves a request pending until the test acts on it, which holds the model in its
  // loading state for as long as the test needs.
  const auto files = std::make_shared<Kx::Test::ManualResourceProxy>();
  m_factory->resource = files;
  const auto model = m_engine->AddModel(std::string("slow.bin"));
  // Weak pointers here and for the annotation below: a strong one would keep the object alive and
  // spoil the checks that it has gone.
  const std::weak_ptr<KxMapModel> loaded = KxMapEngine::ModelImpl::Open(model)->model;
  const Annotation* handle = m_engine->AddModelAnnotation(m_view, kLayer, model, 100, 200, 3);
  ASSERT_TRUE(handle);
  const std::weak_ptr<KxMapAnnotationModel> annotation = Registry().IdToAnnotationModel(handle);
  const auto& packages = m_engine->GetRenderPackageQueue();
  for (int frame = 0; frame < 5; ++frame) m_engine->UpdateAndRender(0.01f);
  // Must hold before the removal, or the empty queue found later would prove nothing.
  ASSERT_FALSE(packages->empty()) << "the package waits for the file";
  ASSERT_FALSE(loaded.expired());

  EXPECT_TRUE(m_engine->RemoveAnnotation(m_view, handle));
  EXPECT_TRUE(m_engine->RemoveModel(model));
  // The download is given up.
  EXPECT_TRUE(files->Take());
  // The package can hold the model, and the queue lets go of it only while frames run, so both
  // conditions are waited for.
  EXPECT_TRUE(FramesUntil([&] { return packages->empty() && loaded.expired(); }))
      << "queued: " << !packages->empty() << ", model alive: " << !loaded.expired();
  EXPECT_TRUE(annotation.expired());

  // Back to the fixture's folder, where the file asked for next does not exist. That is a finished
  // failure and not a pending request, so the queue must drain with the annotation still in place.
  m_factory->resource = m_files;
  const auto missing = m_engine->AddModel(std::string("missing.bin"));
  const Annotation* kept = m_engine->AddModelAnnotation(m_view, kLayer, missing, 100, 200, 3);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(FramesUntil([&] { return packages->empty(); })) << "the package waits for a file that is not there";
  // The package ended without making anything to draw, yet the annotation itself stays registered.
  EXPECT_FALSE(Registry().IdToAnnotationModel(kept)->GetRenderData());
}

// Follows one annotation from creation to filing, then a label the same way, and ends with the
// calls that create nothing.
TEST_F(KxMapEngineAnnotationsTest, CreationRegistersAtOnceAndFilesAtTheNextUpdate) {
  const auto pickable = Pick(5);
  const Annotation* handle = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Billboard), nullptr,
                                                        pickable);
  ASSERT_TRUE(handle);
  const auto annotation = Registry().IdToAnnotation3D(handle);
  ASSERT_TRUE(annotation);
  // The cull object carries the handle back, so the two can be found from each other before the
  // first Update.
  EXPECT_EQ(handle, annotation->CullPresentation()->CullObjectModel()->GetAnnotation());
  // Before the Update the layer map is empty and even the pickable is not attached, so a touch
  // could not report this annotation yet.
  EXPECT_TRUE(m_canvas->GetAnnotation3DLayers().empty());
  EXPECT_FALSE(annotation->GetPickable());
  m_engine->Update(0.01f);
  // The 3D layer maps an icon texture to the set of annotations that use it, so the group's key
  // must be the annotation's own texture.
  const auto& groups = m_canvas->GetAnnotation3DLayers().at(kLayer);
  ASSERT_EQ(1u, groups.size());
  EXPECT_EQ(annotation->GetIconTextureInfo()->texture, groups.begin()->first);
  EXPECT_EQ(1u, groups.begin()->second.count(annotation));
  EXPECT_EQ(pickable, annotation->GetPickable());
  EXPECT_EQ(1u, m_canvas->CullSystem()->SystemObjectMap().count(annotation->CullPresentation()->CullObjectModel()));

  // Billboard labels are registered and filed the same way.
  KxMapBillboardParams label = m_engine->GetDefaultBillboardParams(m_view, "default");
  label.SetText("Main St");
  label.SetAnnotationLayer(kLayer);
  const Annotation* labelHandle = m_engine->CreateAnnotation(m_view, label, pickable);
  ASSERT_TRUE(labelHandle);
  m_engine->Update(0.01f);
  EXPECT_EQ(1u, m_canvas->GetAnnotationBillboardLabelLayers().at(kLayer).count(
                    Registry().IdToAnnotationBillboardLabel(labelHandle)));
  // Placed while the view shows billboard labels.
  EXPECT_EQ(KxMapCullObject::eHost_BillboardLabel,
            Registry().IdToAnnotationBillboardLabel(labelHandle)->CullPresentation()->CullObjectModel()->HostKind());

  // What makes nothing fails with the engine's line.
  LogCapture log;
  EXPECT_FALSE(m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_2D, ""), nullptr, nullptr));
  // Exactly one line for the refused call, so the failure is not reported again on the way out.
  EXPECT_EQ(1u, log.Count("IKxMapEngine::CreateAnnotation: failed\n"));
  // A value outside the supported types is cast in to reach the branch for unknown types.
  EXPECT_FALSE(m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType(9)), nullptr, nullptr));
  EXPECT_TRUE(log.Contains("Annotation type not supported yet\n"));
  EXPECT_FALSE(m_engine->CreateAnnotation(nullptr, Params(eKxMapAnnotationType_Fixed), nullptr, nullptr));
  EXPECT_TRUE(log.Contains("IKxMapEngine::CreateAnnotation: invalid ViewId\n"));
}

// A place with a coordinate that is not finite or a latitude beyond a pole
// is on no map: every call that takes one refuses it with one Error naming
// the call and the value, makes nothing and moves nothing. A longitude past
// the 180th meridian wraps.
TEST_F(KxMapEngineAnnotationsTest, PlacesNotOnTheEarthAreRefusedByEveryCall) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One coordinate is bad in each row and the others are valid, so the Error can name only that
  // one. The latitudes 95 and -90.5 are finite but beyond the poles, one on either side.
  const struct {
    double latitude, longitude, height;
    const char* named;  // the value as the Error names it
  } places[] = {{nan, 10, 0, "latitude nan"},   {95, 10, 0, "latitude 95"},    {-90.5, 10, 0, "latitude -90.5"},
                {20, inf, 0, "longitude inf"},  {20, -inf, 0, "longitude -inf"}, {20, nan, 0, "longitude nan"},
                {20, 10, inf, "height inf"}};
  // Each kind of annotation that has a place on the earth.
  KxMapAnnotationParams screen = Params(eKxMapAnnotationType_ScreenIcon);
  screen.SetStyle("screen_icon");
  KxMapBillboardParams label = m_engine->GetDefaultBillboardParams(m_view, "default");
  label.SetText("Main St");
  label.SetAnnotationLayer(kLayer);
  label.SetLatitudeLongitude(37.38, -122.0);
  // Five kinds here and the label give six annotations. They are made at a good place first, so
  // that a refused move has something to leave unmoved.
  const KxMapAnnotationParams kinds[] = {Params(eKxMapAnnotationType_Fixed), Params(eKxMapAnnotationType_Billboard),
                                         Params(eKxMapAnnotationType_Sprite), Params(eKxMapAnnotationType_Splatted),
                                         screen};
  std::vector<const Annotation*> made;
  for (const KxMapAnnotationParams& kind : kinds) made.push_back(m_engine->CreateAnnotation(m_view, kind, nullptr, nullptr));
  made.push_back(m_engine->CreateAnnotation(m_view, label, nullptr));
  for (const Annotation* handle : made) ASSERT_TRUE(handle);
  m_engine->Update(0.01f);
  // The handle does not tell its kind, so the registries are asked in turn: screen, then 3D, and
  // what is left is taken for a label. A handle that is none of these would dereference null, so
  // pass only live ones of these kinds.
  const auto placeOf = [this](const Annotation* handle) -> Kx::math::Point3<double> {
    if (const auto screenAnnotation = Registry().IdToAnnotationScreen(handle))
      return screenAnnotation->GetWorldPos().Raw();
    const auto annotation = Registry().IdToAnnotation3D(handle);
    const auto presentation =
        annotation ? annotation->CullPresentation() : Registry().IdToAnnotationBillboardLabel(handle)->CullPresentation();
    return presentation->CullObjectModel()->GetPositionDM5();
  };
  // Taken after the Update and compared exactly below: a refused move must not change even the
  // last bit.
  std::vector<Kx::math::Point3<double>> before;
  for (const Annotation* handle : made) before.push_back(placeOf(handle));

  for (const auto& place : places) {
    SCOPED_TRACE(place.named);
    LogCapture log;
    // The loop variable is a copy, so the bad place does not stay in kinds for the next row.
    for (KxMapAnnotationParams params : kinds) {
      params.SetLatitudeLongitudeHeight(place.latitude, place.longitude, place.height);
      EXPECT_FALSE(m_engine->CreateAnnotation(m_view, params, nullptr, nullptr));
    }
    KxMapBillboardParams badLabel = label;
    badLabel.SetLatitudeLongitudeHeight(place.latitude, place.longitude, place.height);
    EXPECT_FALSE(m_engine->CreateAnnotation(m_view, badLabel, nullptr));
    for (const Annotation* handle : made) {
      m_engine->SetAnnotationLocation(handle, place.latitude, place.longitude, place.height);
    }
    // Five kinds and one label are refused at creation and six handles at moving, so 12 calls must
    // leave 12 lines.
    const size_t calls = std::size(kinds) + 1 + made.size();
    // The space after the value marks its end, so "latitude 95" does not match a longer number
    // that merely begins the same way.
    EXPECT_EQ(log.Count(std::string(place.named) + " "), calls);
    EXPECT_EQ(log.Count("Error(KxMapEngine): CreateAnnotation: "), std::size(kinds) + 1);
    EXPECT_EQ(log.Count("Error(KxMapEngine): SetAnnotationLocation: "), made.size());
    EXPECT_EQ(log.Count("Error("), calls) << "one line a call";
    // Runs the step that would apply a pending move, so a bad place that had been queued would
    // show here.
    m_engine->Update(0.01f);
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(placeOf(made[i]), before[i]) << "annotation " << i;
  }

  // A model annotation's place is in the global grid.
  const unsigned char data[4] = {1, 2, 3, 4};
  // The grid coordinates are checked in the same way: a bad first or third one is enough to refuse
  // the annotation.
  const auto model = m_engine->AddModel(data, 4);
  LogCapture log;
  EXPECT_FALSE(m_engine->AddModelAnnotation(m_view, kLayer, model, nan, 200, 3));
  EXPECT_FALSE(m_engine->AddModelAnnotation(m_view, kLayer, model, 100, 200, inf));
  EXPECT_EQ(log.Count("Error(KxMapEngine): AddModelAnnotation: "), 2u);
  // A negative first coordinate is not an error. The grid is 2^25 units around, so -100 becomes
  // 33554432 - 100 = 33554332.
  const Annotation* wrapped = m_engine->AddModelAnnotation(m_view, kLayer, model, -100, 200, 3);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(Registry().IdToAnnotationModel(wrapped)->GetPosition()[0], (1 << 25) - 100.0);

  // Past the 180th meridian the place wraps, as the camera's does.
  m_engine->SetAnnotationLocation(made[0], 37.38, -122.0 + 360.0, 0);
  EXPECT_NEAR(placeOf(made[0])[0], before[0][0], 1e-6);
  KxMapAnnotationParams east = kinds[0];
  // The same 238 degrees given at creation, to show that creating and moving wrap alike.
  east.SetLatitudeLongitude(37.38, 238.0);
  const Annotation* eastHandle = m_engine->CreateAnnotation(m_view, east, nullptr, nullptr);
  ASSERT_TRUE(eastHandle);
  EXPECT_NEAR(placeOf(eastHandle)[0], before[0][0], 1e-6);
}

// Checks three rules of screen annotations: the vehicle layer ties them to the canvas's vehicle, a
// style other than "screen_icon" is refused, and the layer is sorted by priority.
TEST_F(KxMapEngineAnnotationsTest, ScreenAnnotationsNeedTheirStyleAndKeepTheirOrder) {
  KxMapAnnotationParams vehicleParams = Params(eKxMapAnnotationType_ScreenIcon, "pin.png", eKxMapLayer_Vehicle);
  vehicleParams.SetStyle("screen_icon");
  const Annotation* onVehicle = m_engine->CreateAnnotation(m_view, vehicleParams, nullptr, nullptr);
  ASSERT_TRUE(onVehicle);
  // The layer alone makes this link; the annotations on the ordinary layer have no vehicle, as the
  // last check shows.
  EXPECT_EQ(m_canvas->GetVehicle(), Registry().IdToAnnotationScreen(onVehicle)->GetVehicle());

  LogCapture log;
  KxMapAnnotationParams other = Params(eKxMapAnnotationType_ScreenIcon);
  other.SetStyle("poi");
  EXPECT_FALSE(m_engine->CreateAnnotation(m_view, other, nullptr, nullptr));
  EXPECT_TRUE(log.Contains("AddScreenAnnotation: for style, expected \"screen_icon\" but found: \"poi\"\n"));

  // Equal priorities keep their creation order; a lower one goes first.
  std::vector<const Annotation*> handles;
  // The bias decides the place in the layer: 5, 5 and 1 come out as the third, the first and the
  // second annotation created.
  for (double bias : {5.0, 5.0, 1.0}) {
    KxMapAnnotationParams params = Params(eKxMapAnnotationType_ScreenText);
    params.SetStyle("screen_icon").SetPriorityBias(bias);
    handles.push_back(m_engine->CreateAnnotation(m_view, params, nullptr, nullptr));
    ASSERT_TRUE(handles.back());
  }
  m_engine->Update(0.01f);
  std::vector<const Annotation*> order;
  // The layer's own iteration order is what is tested, so its entries are turned back into handles
  // and compared as a list.
  for (const auto& entry : m_canvas->GetAnnotationScreenLayers().at(kLayer)) {
    order.push_back(Registry().AnnotationScreenToId(entry.second));
  }
  EXPECT_EQ((std::vector<const Annotation*>{handles[2], handles[0], handles[1]}), order);
  EXPECT_FALSE(Registry().IdToAnnotationScreen(handles[0])->GetVehicle());
}

// An annotation is filed under its texture, so a new icon must also move it to another group; a
// stale key would leave it in the wrong one. One is made by icon name, one from a graphic and one
// flat, to compare how each takes the update.
TEST_F(KxMapEngineAnnotationsTest, RenamedIconsMoveBetweenTextureGroups) {
  const auto graphic = m_engine->AddAnnotationGraphic(std::string("flag.png"));
  const Annotation* named = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed), nullptr, Pick(1));
  // A graphic wins over the icon name in the parameters: this one uses the texture of "flag.png"
  // although they say "pin.png".
  const Annotation* fromGraphic =
      m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed), graphic, Pick(2));
  const Annotation* flat = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_2D), nullptr, Pick(1));
  ASSERT_TRUE(named && fromGraphic && flat);
  m_engine->Update(0.01f);
  const auto annotation = Registry().IdToAnnotation3D(named);
  const auto oldTexture = annotation->GetIconTextureInfo()->texture;
  // Two textures, pin and flag, so two groups with one annotation each before the update.
  ASSERT_EQ(2u, m_canvas->GetAnnotation3DLayers().at(kLayer).size());

  // Keyed by pickable id. The id 1 belongs to the named world annotation and to the flat one, so a
  // single entry must reach both.
  std::map<unsigned long long, KxMapAnnotationParams> update;
  for (unsigned long long id : {1ull, 2ull}) {
    update.emplace(id, Params(eKxMapAnnotationType_Fixed, "flag.png"));
    // Half the width is used to tell whether the new rectangle arrived, as that annotation's
    // texture is the same before and after.
    update.at(id).SetTexCoordRight(0.5);
  }
  EXPECT_TRUE(m_engine->UpdateAnnotation(m_view, update));
  m_engine->Update(0.01f);
  // The named icon joined the graphic's group (the loader shares the
  // texture of a name) and its old group, left empty, went.
  const auto& groups = m_canvas->GetAnnotation3DLayers().at(kLayer);
  const auto newTexture = annotation->GetIconTextureInfo()->texture;
  EXPECT_EQ(KxMapEngine::GraphicTexture(graphic), newTexture);
  EXPECT_EQ("flag.png", annotation->GetIconTextureInfo()->name);
  EXPECT_EQ(0u, groups.count(oldTexture));
  ASSERT_EQ(1u, groups.count(newTexture));
  EXPECT_EQ(2u, groups.at(newTexture).size());
  // A graphic's annotation keeps its texture but takes the rectangle.
  const auto graphicRecord = Registry().IdToAnnotation3D(fromGraphic)->GetIconTextureInfo();
  EXPECT_EQ(KxMapEngine::GraphicTexture(graphic), graphicRecord->texture);
  EXPECT_EQ(0.5f, graphicRecord->right);
  // The flat annotation is renamed too, although the parameters are of another type: the id
  // decides, not the type.
  EXPECT_EQ("flag.png", Registry().IdToAnnotation2D(flat)->GetIconTextureInfo()->name);
}

// Compares the two ways to end annotations. Removing them one by one leaves their layers in place
// but empty, while clearing erases the layers.
TEST_F(KxMapEngineAnnotationsTest, RemovalAndLayerClearingEndAnnotations) {
  const auto graphic = m_engine->AddAnnotationGraphic(std::string("pin.png"));
  const Annotation* flat = m_engine->Add2DAnnotation(m_view, kLayer, graphic, 0, 0, 8, 8);
  const Annotation* world = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed), nullptr, nullptr);
  KxMapAnnotationParams screenParams = Params(eKxMapAnnotationType_ScreenIcon);
  screenParams.SetStyle("screen_icon");
  const Annotation* screen = m_engine->CreateAnnotation(m_view, screenParams, nullptr, nullptr);
  m_engine->Update(0.01f);
  // Fetched before the removal, since the registry no longer leads to it afterwards, and the cull
  // system is searched for this very object.
  const auto cullObject = Registry().IdToAnnotation3D(world)->CullPresentation()->CullObjectModel();

  for (const Annotation* handle : {flat, world, screen}) EXPECT_TRUE(m_engine->RemoveAnnotation(m_view, handle));
  m_engine->Update(0.01f);
  // The call at() throws for a layer that is not there, so this also shows that the emptied layers
  // remain.
  EXPECT_TRUE(m_canvas->GetAnnotation2DLayers().at(kLayer).empty());
  EXPECT_TRUE(m_canvas->GetAnnotation3DLayers().at(kLayer).empty());
  EXPECT_TRUE(m_canvas->GetAnnotationScreenLayers().at(kLayer).empty());
  EXPECT_EQ(0u, m_canvas->CullSystem()->SystemObjectMap().count(cullObject));
  {
    LogCapture log;
    // A second removal of the same handle. Its result is not tested; the miss shows in the log,
    // with the handle printed as a plain number.
    m_engine->RemoveAnnotation(m_view, world);
    m_engine->Update(0.01f);
    std::ostringstream expected;
    expected << "Failed to find annotation:" << reinterpret_cast<uintptr_t>(world) << " to remove it from canvas.";
    EXPECT_TRUE(log.Contains(expected.str()));
  }

  // Clearing a layer destroys the handles first: a later removal is logged.
  const Annotation* again = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Fixed), nullptr, nullptr);
  const Annotation* flatAgain = m_engine->Add2DAnnotation(m_view, kLayer, graphic, 0, 0, 8, 8);
  m_engine->Update(0.01f);
  // As above, the cull object must be fetched while the handle still resolves.
  const auto againObject = Registry().IdToAnnotation3D(again)->CullPresentation()->CullObjectModel();
  m_engine->ClearAnnotationLayer(m_view, kLayer);
  m_engine->Update(0.01f);
  // Clearing takes the handles out of the registry as well as the annotations off the canvas, for
  // world and flat ones alike.
  EXPECT_FALSE(Registry().IdToAnnotation3D(again));
  EXPECT_FALSE(Registry().IdToAnnotation2D(flatAgain));
  EXPECT_EQ(0u, m_canvas->GetAnnotation3DLayers().count(kLayer));
  EXPECT_EQ(0u, m_canvas->GetAnnotation2DLayers().count(kLayer));
  // A cleared annotation is culled no longer.
  EXPECT_EQ(0u, m_canvas->CullSystem()->SystemObjectMap().count(againObject));
  // A new capture, so that the line found below can come only from the removal that follows.
  LogCapture log;
  m_engine->RemoveAnnotation(m_view, flatAgain);
  m_engine->Update(0.01f);
  EXPECT_TRUE(log.Contains("Failed to find annotation:"));
}
// Treats calls whose view is missing: moving a 2D annotation names no view at all, and the default
// parameters fall back to another view if one is left.
TEST_F(KxMapEngineAnnotationsTest, RepositioningGoesToEveryViewAndParamsFallBackToTheLowestView) {
  const auto graphic = m_engine->AddAnnotationGraphic(std::string("pin.png"));
  const Annotation* flat = m_engine->Add2DAnnotation(m_view, kLayer, graphic, 0, 0, 8, 8);
  // The annotation is moved before it was ever filed, so the Update has to file it at its new
  // place.
  EXPECT_TRUE(m_engine->Reposition2DAnnotation(flat, 50, 60, 10, 10));
  m_engine->Update(0.01f);
  // The moved icon covers (55, 65) on the screen.
  const auto hit = Registry().IdToAnnotation2D(flat)->Hit(55, 65, m_canvas->Camera());
  EXPECT_EQ(0.0f, hit.m_distance);

  // Creating and deleting a view gives a handle that was once real but leads nowhere now.
  const View* deleted = MakeView(m_engine->GetDefaultConfig());
  ASSERT_TRUE(m_engine->DeleteView(deleted));
  LogCapture log;
  const KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(deleted, "annotations.default");
  EXPECT_TRUE(params.Valid());
  // Other log lines do not matter here, so only those that speak of a view are kept. Their order
  // counts: the failed look-up, the call that was given the bad view, then the fallback.
  std::vector<std::string> texts;
  for (const std::string& text : log.Texts()) {
    if (text.find("ViewId") != std::string::npos || text.find("view") != std::string::npos) texts.push_back(text);
  }
  ASSERT_EQ(3u, texts.size());
  EXPECT_NE(std::string::npos, texts[0].find("no such view"));
  EXPECT_NE(std::string::npos,
            texts[1].find("Warning(KxMapEngine): IKxMapEngine::GetDefaultAnnotationParams: invalid ViewId\n"));
  EXPECT_NE(std::string::npos,
            texts[2].find("Warning(KxMapEngine): Getting annotation params from first valid view\n"));
  EXPECT_TRUE(m_engine->GetDefaultArrowParams(deleted, "default").Valid());
  EXPECT_TRUE(m_engine->GetDefaultBillboardParams(deleted, "default").Valid());

  // Without any view: default parameters, and repositioning is still true.
  ASSERT_TRUE(m_engine->DeleteView(m_view));
  // The result is true even though the canvas that held the annotation is no longer reachable
  // through a view.
  EXPECT_TRUE(m_engine->Reposition2DAnnotation(flat, 1, 2, 3, 4));
  log.Clear();
  EXPECT_FALSE(m_engine->GetDefaultAnnotationParams(m_view, "default").Valid());
  EXPECT_FALSE(m_engine->GetDefaultArrowParams(m_view, "default").Valid());
  EXPECT_FALSE(m_engine->GetDefaultBillboardParams(m_view, "default").Valid());
  // One line for each of the three calls, which is why the log was cleared just before them.
  EXPECT_EQ(3u, log.Count("no view; default parameters"));
}

// The calls by handle alone move and switch annotations from a host
// thread while frames cull and draw them, and others are made and removed.
TEST_F(KxMapEngineAnnotationsTest, HostThreadsChangeAnnotationsWhileFramesRun) {
  // One world, one flat and one screen annotation, so the calls by handle reach three kinds at
  // once.
  std::vector<const Annotation*> handles;
  for (eKxMapAnnotationType type : {eKxMapAnnotationType_Fixed, eKxMapAnnotationType_2D}) {
    handles.push_back(m_engine->CreateAnnotation(m_view, Params(type), nullptr, Pick(8)));
  }
  KxMapAnnotationParams screenParams = Params(eKxMapAnnotationType_ScreenIcon);
  screenParams.SetStyle("screen_icon");
  handles.push_back(m_engine->CreateAnnotation(m_view, screenParams, nullptr, Pick(8)));
  for (const Annotation* handle : handles) ASSERT_TRUE(handle);

  // Both are shared between the threads without a lock, so they must be atomic: done stops the
  // host loop, and rounds shows how far it has come.
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::thread host([&] {
    for (int i = 0; !done.load(); ++i) {
      for (const Annotation* handle : handles) {
        // The latitude runs through ten values, from 37.38 to 37.3809, so the place really changes
        // between rounds.
        m_engine->SetAnnotationLocation(handle, 37.38 + 0.0001 * (i % 10), -122.0, 0);
        m_engine->DisableAnnotation(handle);
        m_engine->EnableAnnotation(handle);
        m_engine->HideAnnotation(handle);
        m_engine->UnhideAnnotation(handle);
      }
      const Annotation* extra = m_engine->CreateAnnotation(m_view, Params(eKxMapAnnotationType_Sprite), nullptr,
                                                           Pick(9));
      // The last handle is the screen annotation, the kind that can bloom.
      m_engine->Bloom(m_view, {handles.back()}, 10);
      // What a round creates it also removes, so only the three original annotations may be left
      // at the end.
      m_engine->RemoveAnnotation(m_view, extra);
      ++rounds;
    }
  });
  // Runs at least 30 frames, and more if the host thread has not yet finished three rounds;
  // otherwise a slow start could let the frames pass without any overlap.
  for (int frame = 0; frame < 30 || rounds.load() < 3; ++frame) m_engine->UpdateAndRender(0.02f);
  // Must be set before the join, as the host loop has no other end.
  done = true;
  host.join();
  // A removal may still be pending after the last frame, so one more step applies it before
  // counting.
  m_engine->Update(0.02f);
  // The sprites used the same icon as the fixed annotation and so the same texture group. A size
  // of one means that none was left behind.
  EXPECT_EQ(1u, m_canvas->GetAnnotation3DLayers().at(kLayer).begin()->second.size());
}

// Looks up known styles in silence, then unknown ones with their exact warnings, and last a style
// added by a document.
TEST_F(KxMapEngineAnnotationsTest, AStyleNameTheViewLacksIsReportedOnceWithItsSection) {
  const std::string known[] = {"annotations.default", "poi_annotations.restaurant", "city_annotations.city_small",
                               "traffic_annotation.accident_major", "billboard_labels.street"};
  // Each entry pairs a look-up with the text it must log: a missing style lists the section's
  // styles, a long list is cut short with a count, a name without a section explains the form, and
  // an unknown section is named as such.
  const struct {
    std::function<void()> ask;
    const char* line;  // the Warning, whole
  } unknown[] = {
      {[&] { m_engine->GetDefaultArrowParams(m_view, "nosuch"); },
       "GetDefaultArrowParams: no style \"nosuch\" in section \"route_arrows\" of the view configuration; its "
       "styles: \"default\""},
      {[&] { m_engine->GetDefaultAnnotationParams(m_view, "annotations.nosuch"); },
       "GetDefaultAnnotationParams: no style \"nosuch\" in section \"annotations\" of the view configuration; its "
       "styles: \"default\", \"highway_USA_1\", "},
      {[&] { m_engine->GetDefaultAnnotationParams(m_view, "poi_annotations.nosuch"); }, "and 44 more"},
      {[&] { m_engine->GetDefaultBillboardParams(m_view, "billboard_labels.nosuch"); },
       "GetDefaultBillboardParams: no style \"nosuch\" in section \"billboard_labels\""},
      {[&] { m_engine->GetDefaultAnnotationParams(m_view, "nosuch"); },
       "GetDefaultAnnotationParams: no style \"nosuch\" in the view configuration: a style is named by its section "
       "and name, \"<section>.<name>\""},
      {[&] { m_engine->GetDefaultAnnotationParams(m_view, "annotation.default"); },
       "no style \"default\" in section \"annotation\" of the view configuration, which has no such section"},
  };
  LogCapture log;
  // Covers several sections, even a label style asked for through the annotation call; a known
  // name must log nothing.
  for (const std::string& style : known) m_engine->GetDefaultAnnotationParams(m_view, style);
  EXPECT_TRUE(m_engine->GetDefaultArrowParams(m_view, "default").Valid());
  EXPECT_EQ(std::vector<std::string>{}, log.Texts());
  for (const auto& c : unknown) {
    SCOPED_TRACE(c.line);
    // The previous entry's line would otherwise be counted here too.
    log.Clear();
    c.ask();
    c.ask();  // once per view, not once per look-up
    const std::vector<std::string> texts = log.Texts();
    // Two look-ups but one line. The assertion stops here if there is none, since texts[0] is read
    // next.
    ASSERT_EQ(1u, texts.size()) << ::testing::PrintToString(texts);
    EXPECT_NE(std::string::npos, texts[0].find("Warning(KxMapConf): ")) << texts[0];
    EXPECT_NE(std::string::npos, texts[0].find(c.line)) << texts[0];
  }

  // An unknown style answers with its section's default values; an arrow
  // style has no widths then.
  EXPECT_EQ("USA_1.png", m_engine->GetDefaultAnnotationParams(m_view, "annotations.nosuch").GetIconName());
  const KxMapArrowParams arrows = m_engine->GetDefaultArrowParams(m_view, "nosuch");
  EXPECT_EQ(128, arrows.GetOuterColorRed());
  EXPECT_TRUE(arrows.OuterWidths().empty());

  // A style a document adds is known to the views made from it.
  const auto conf = m_engine->GetDefaultConfig();
  const std::string mine = R"({"route_arrows": {"mine": {"outer_color": "#102030ff"}},
                               "poi_annotations": {"my_cafe": {"icon_name": "pin.png"}}})";
  ASSERT_TRUE(m_engine->AddConfig(conf, std::vector<char>(mine.begin(), mine.end())));
  const View* view = MakeView(conf);
  ASSERT_TRUE(view);
  log.Clear();
  // The colour "#102030ff" has the red byte 0x10, which is 16, so it cannot be mistaken for the
  // default 128.
  EXPECT_EQ(16, m_engine->GetDefaultArrowParams(view, "mine").GetOuterColorRed());
  EXPECT_EQ("pin.png", m_engine->GetDefaultAnnotationParams(view, "poi_annotations.my_cafe").GetIconName());
  // Counts only the warnings of the look-ups, so other lines of the new view would not fail the
  // test.
  EXPECT_EQ(0u, log.Count("Warning(KxMapConf): GetDefault"));
}

// A style a document defines as an empty object takes every value from its
// section's defaults, and is known: the host's look-ups log nothing, and the
// section names it among its styles.
TEST_F(KxMapEngineAnnotationsTest, AnEmptyStyleIsKnownAndTakesItsSectionsDefaults) {
  const auto conf = m_engine->GetDefaultConfig();
  const std::string quiet = R"({"route_arrows": {"quiet": {}}, "poi_annotations": {"quiet": {}},
                                "billboard_labels": {"quiet": {}}})";
  // Opened before the document is added, so a complaint while it is read or while the view is made
  // would be caught as well.
  LogCapture log;
  ASSERT_TRUE(m_engine->AddConfig(conf, std::vector<char>(quiet.begin(), quiet.end())));
  const View* view = MakeView(conf);
  ASSERT_TRUE(view);
  const KxMapAnnotationParams annotation = m_engine->GetDefaultAnnotationParams(view, "poi_annotations.quiet");
  const KxMapBillboardParams billboard = m_engine->GetDefaultBillboardParams(view, "billboard_labels.quiet");
  const KxMapArrowParams arrow = m_engine->GetDefaultArrowParams(view, "quiet");
  // Checked before the default styles are looked up, so it covers exactly the three look-ups of
  // the empty style and the making of the view.
  EXPECT_EQ(std::vector<std::string>{}, log.Texts());
  // Compared with the section's own default style and not with fixed values, so the check holds if
  // the defaults change.
  EXPECT_EQ(m_engine->GetDefaultAnnotationParams(view, "poi_annotations.default").GetIconName(),
            annotation.GetIconName());
  EXPECT_EQ(m_engine->GetDefaultBillboardParams(view, "billboard_labels.default").GetPriority(),
            billboard.GetPriority());
  EXPECT_EQ(m_engine->GetDefaultArrowParams(view, "default").GetOuterColorRed(), arrow.GetOuterColorRed());
  EXPECT_TRUE(arrow.OuterWidths().empty()) << "an arrow style's widths are its own";

  // The failed look-up is used for the list it prints: "quiet" must stand beside "default", which
  // proves that an empty style is recorded and not skipped.
  m_engine->GetDefaultArrowParams(view, "nosuch");
  EXPECT_EQ(1u, log.Count("GetDefaultArrowParams: no style \"nosuch\" in section \"route_arrows\" of the view "
                          "configuration; its styles: \"default\", \"quiet\""))
      << ::testing::PrintToString(log.Texts());
}

}  // namespace
