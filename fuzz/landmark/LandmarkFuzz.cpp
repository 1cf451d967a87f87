// Landmark blocks from the landmark service and the "cityscape.db" cache,
// and model-data messages from the host and model files. The first byte
// chooses.
// Even: a little-endian 16-bit length, that many bytes of block, and an
// image. The block is completed into a tile request that checks what it is
// given; then the whole way the engine takes it: a tile whose vector data
// names the block asks the landmark source for it, the block's buildings go
// into the engine's landmark request, their textures are fetched (the image
// answers every texture name) and the landmark builder is delivered.
// Odd: the rest fills a model whose vertices are read out; then it is the
// model file of a model-data request with the engine's texture loader, and
// the 3D model builder of a model annotation takes it.
#include <google/protobuf/stubs/logging.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Decoders/KxMapLandmarkBlockData.h"
#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Proxy/KxMap3DModelData.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Topic.h"
#include "support/EngineParts.h"

namespace {

// Buildings only inside a set, vertices only inside a building, one
// completion under the request's own lock.
class CheckingLandmarkData : public KxMapLandmarkData {
 public:
  const KxMapTileId& GetTileId() const override { return m_id; }
  bool IsLandmarksExist(long long) override {
    VELMARA_FUZZ_CHECK(m_locked);
    return false;
  }
  void NewLandmarks(long long) override { m_set = true; }
  void NewModel(const std::string&, double, double, double, const std::string&) override {
    VELMARA_FUZZ_CHECK(m_set && m_locked);
    m_model = true;
  }
  void AddVertex(float, float, float, float, float) override { VELMARA_FUZZ_CHECK(m_model); }
  void AddVertex(float, float, float, unsigned char, unsigned char, unsigned char b, unsigned char a) override {
    VELMARA_FUZZ_CHECK(m_model && b == 255 && a == 255);
  }
  void AddTexture(KxByteArray&, unsigned int) override { VELMARA_FUZZ_CHECK(false); }
  void AddTexture(KxByteArray&, int, int) override { VELMARA_FUZZ_CHECK(false); }
  void AddTexture(const std::string& url) override {
    VELMARA_FUZZ_CHECK(m_model);
    VELMARA_FUZZ_CHECK(url.compare(0, 16, "http://b.test/v/") == 0);
    VELMARA_FUZZ_CHECK(url.find("/../") == std::string::npos);
    VELMARA_FUZZ_CHECK(url.find("://", 4) == 4);
  }
  bool GetLandmarkRef(int, int&, int&, int&) override { return false; }
  void MutexLock() override { m_locked = true; }
  void MutexUnlock() override { m_locked = false; }
  void SetRequestResult(eKxMapRequestResult) override {
    VELMARA_FUZZ_CHECK(m_locked && !completed);
    completed = true;
  }

  bool completed = false;

 private:
  KxMapTileId m_id{Kx::math::QuadCoord(1u, 2u, 13u), 256};
  bool m_locked = false;
  bool m_set = false;
  bool m_model = false;
};

// The block's promises to any tile request.
void CheckBlock(const uint8_t* data, size_t size) {
  KxMapLandmarkBlockData block("http://b.test/v", "http://b.test/v/block/1/2/3.bin", 1, 3, 2);
  const auto tile = std::make_shared<CheckingLandmarkData>();
  block.AddDataImpl(tile);
  KxMapResource resource;
  resource.data.reset(new unsigned char[size + 1]);
  if (size) std::memcpy(resource.data.get(), data, size);
  resource.size = resource.length = uint32_t(size);
  block.SetResource(resource);
  block.SetRequestResult(eKxMapRequestResult_Complete);
  VELMARA_FUZZ_CHECK(tile->completed);
}

void Block(Kx::Fuzz::EngineParts& engine, const uint8_t* data, size_t size) {
  const size_t blockSize = size < 2 ? 0 : std::min(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
  const uint8_t* block = data + std::min<size_t>(size, 2);
  const uint8_t* image = block + blockSize;
  CheckBlock(block, blockSize);

  static const std::vector<uint8_t> s_namingTile = Kx::Fuzz::EngineParts::BlockNamingTile();
  engine.Resources().Set(Kx::Fuzz::EngineParts::kVectorUrl, s_namingTile);
  engine.Resources().Set(std::string(Kx::Fuzz::EngineParts::kLandmarkUrl) + "/block/",
                         std::vector<uint8_t>(block, block + blockSize));
  engine.Resources().Set(Kx::Fuzz::EngineParts::kLandmarkUrl, std::vector<uint8_t>(image, data + size));
  const ViewShowConfigMask mask = eViewShowMask_Roads | eViewShowMask_Landmarks;
  const std::shared_ptr<KxMapTile> tile = engine.Request(Kx::math::QuadCoord(8u, 5u, 4u), mask);
  VELMARA_FUZZ_CHECK(tile);
  engine.Frames(1);
  VELMARA_FUZZ_CHECK(tile->GetTileDataState(eTileDataType_Vector) == KxMapTile::eState_Loaded);
  // The next frame's view asks for the landmarks the vector data named.
  engine.RequestAgain(tile, mask);
  VELMARA_FUZZ_CHECK(engine.Frames(2) == 0);
  VELMARA_FUZZ_CHECK(tile->GetTileDataState(eTileDataType_Landmark) != KxMapTile::eState_Pending);
}

void Model(Kx::Fuzz::EngineParts& engine, const uint8_t* data, size_t size) {
  {
    KxMapModel model;
    model.AddBinaryData(nullptr, data, unsigned(size));
    auto textured = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
    model.MoveToBuffer(textured);
    // Each vertex takes at least its tag byte (a cut one keeps what it read).
    VELMARA_FUZZ_CHECK(textured->size() <= size);
    auto coloured = std::make_shared<std::vector<KxMapModel::ColouredVertex>>();
    model.MoveToBuffer(coloured);
    VELMARA_FUZZ_CHECK(coloured->empty());
    VELMARA_FUZZ_CHECK(!model.GetTexture());  // no loader: nothing to load with
  }

  // As the engine adds a model annotation from a model file.
  const std::string name = "http://models.fuzz.test/model.bin";
  engine.Resources().Set(name, std::vector<uint8_t>(data, data + size));
  auto model = std::make_shared<KxMapModel>();
  engine.Resources().RequestResource(std::make_shared<KxMap3DModelData>(name, model, engine.TextureLoader()), 10);
  auto annotation = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(1000.0, 2000.0, 5.0),
                                                          eKxMapLayer(2));
  std::weak_ptr<Kx::Graphics::RenderInterface> device = engine.Device();
  auto builder = std::make_shared<KxMap3DModelBuilder>(device, nullptr, model, annotation);
  engine.Frames(2);
  // A model with its texture and textured vertices is taken at once; one
  // without either is done, drawing nothing, once its file has loaded, and
  // waits before. (There is no canvas to deliver to: the build is what reads
  // the model.)
  const bool ended = model->HasLoadEnded();
  auto vertices = std::make_shared<std::vector<KxMapModel::TexturedVertex>>();
  model->MoveToBuffer(vertices);
  const bool complete = model->GetTexture() != nullptr && !vertices->empty();
  const bool built = builder->Build();
  VELMARA_FUZZ_CHECK(built == (complete || ended));
  VELMARA_FUZZ_CHECK(complete ? builder->Count() > 0 && builder->Count() <= size : builder->Count() == 0);
  VELMARA_FUZZ_CHECK(builder->Deliver());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, and the engine's
  // warnings about what it refuses: once per input would drown the run.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr),
                               Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  // Block addresses are unsigned fields of the vector tile: the ids of the
  // extremes must not overflow (UBSan watches).
  static const bool s_ids = (KxMapLandmarkBlockData::LandmarkId(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),
                             KxMapLandmarkBlockData::LandmarkId(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), true);
  (void)s_ids;
  if (size == 0) return 0;
  static Kx::Fuzz::EngineParts& s_engine = *new Kx::Fuzz::EngineParts();
  s_engine.Reset();
  if (data[0] & 1)
    Model(s_engine, data + 1, size - 1);
  else
    Block(s_engine, data + 1, size - 1);
  return 0;
}
