#pragma once
// Bytes told apart without keeping them: their length and CRC-32. A refresh
// compares what each requester was served from an entry with what the
// entry holds once the refresh's answer was decided on.
#include <cstdint>

struct KxMapResource;

class KxCacheDigest {
 public:
  static KxCacheDigest Of(const KxMapResource& resource);

  bool operator==(const KxCacheDigest& other) const { return m_length == other.m_length && m_crc == other.m_crc; }
  bool operator!=(const KxCacheDigest& other) const { return !(*this == other); }

 private:
  uint32_t m_length = 0;
  uint32_t m_crc = 0;
};
