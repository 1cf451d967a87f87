#pragma once
// The bytes of a loaded resource. The content is the first `length` bytes of
// `data`; producers set offset 0 and length equal to size.
#include <cstdint>
#include <memory>

struct KxMapResource {
  std::shared_ptr<unsigned char[]> data;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t length = 0;
};
