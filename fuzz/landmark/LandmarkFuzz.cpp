// Landmark blocks from the landmark service and the "cityscape.db" cache,
// and model-data messages from the host and model files. The first byte
// chooses: even, the rest is a block, completed into a tile request that
// checks what it is given; odd, the rest fills a model whose vertices are
// read out.
#include <google/protobuf/stubs/logging.h>

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/KxMapLandmarkBlockData.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "RenderEngine/Proxy/KxMapLandmarkData.h"
#include "RenderEngine/Proxy/KxMapTileId.h"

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
    VELMARA_FUZZ_CHECK(url.compare(0, 15, "http://b.test/v") == 0);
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

void Block(const uint8_t* data, size_t size) {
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

void Model(const uint8_t* data, size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The runtime's line about a missing required field, once per input.
  static const bool s_quiet = (google::protobuf::SetLogHandler(nullptr), true);
  (void)s_quiet;
  // Block addresses are unsigned fields of the vector tile: the ids of the
  // extremes must not overflow (UBSan watches).
  static const bool s_ids = (KxMapLandmarkBlockData::LandmarkId(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX),
                             KxMapLandmarkBlockData::LandmarkId(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), true);
  (void)s_ids;
  if (size == 0) return 0;
  if (data[0] & 1)
    Model(data + 1, size - 1);
  else
    Block(data + 1, size - 1);
  return 0;
}
