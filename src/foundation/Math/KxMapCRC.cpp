#include "foundation/Math/KxMapCRC.h"

#include <array>
#include <ostream>

#include "foundation/Log.h"
#include "foundation/Utf8.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapUtil");

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> s_table = MakeTable();

}  // namespace

uint32_t KxMapCRC::Checksum(const unsigned char* bytes, std::size_t count, uint32_t value) {
  for (std::size_t i = 0; i < count; ++i) value = s_table[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
  return value;
}

KxMapCRC::KxMapCRC(const std::string& text)
    : m_text(text),
      m_value(Checksum(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {}

KxMapCRC::KxMapCRC(const std::basic_string<unsigned int>& text) : m_text(KxMapGetString(text)), m_value(0) {
  for (unsigned int c : text) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                                    static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    m_value = Checksum(bytes, 4, m_value);
  }
}

KxMapCRC KxMapCRC::OfText(const std::string& utf8) { return KxMapCRC(KxUTF8StringToUnicodeString(utf8)); }

std::ostream& operator<<(std::ostream& os, const KxMapCRC& c) { return os << c.Value(); }
