#pragma once
// A binary 3D model: vertices and a texture, filled from a model-data
// message on whichever thread delivers it.
#include <cstdint>
#include <memory>
#include <mutex>

class KxMapTextureLoader;

class KxMapModel {
 public:
  KxMapModel();
  virtual ~KxMapModel();
  KxMapModel(const KxMapModel&) = delete;
  KxMapModel& operator=(const KxMapModel&) = delete;

  // Fills the model from a model-data message, under the model's mutex; the
  // loader makes its texture. Null or empty data leaves the model empty.
  void AddBinaryData(const std::shared_ptr<KxMapTextureLoader>& loader, const unsigned char* data,
                     unsigned int size);

 private:
  std::mutex m_mutex;
};
