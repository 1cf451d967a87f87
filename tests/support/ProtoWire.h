#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace Kx {
namespace Test {

// Builds protobuf wire bytes by hand, for encodings that the generated
// serialisers never produce (unpacked runs of packed fields, wrong wire
// types, stray tags, truncation).
class ProtoWire {
 public:
  enum WireType { Varint = 0, Fixed64 = 1, Length = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

  ProtoWire& Tag(std::uint32_t field, int wireType);
  ProtoWire& RawVarint(std::uint64_t value);
  ProtoWire& RawBytes(const std::string& bytes);

  ProtoWire& VarintField(std::uint32_t field, std::uint64_t value);
  // Sign-extended to 64 bits, as int32 and enum values travel.
  ProtoWire& Int32Field(std::uint32_t field, std::int32_t value);
  ProtoWire& SInt32Field(std::uint32_t field, std::int32_t value);
  ProtoWire& FloatField(std::uint32_t field, float value);
  ProtoWire& DoubleField(std::uint32_t field, double value);
  ProtoWire& Fixed32Field(std::uint32_t field, std::uint32_t value);
  ProtoWire& Fixed64Field(std::uint32_t field, std::uint64_t value);
  ProtoWire& BytesField(std::uint32_t field, const std::string& bytes);
  ProtoWire& MessageField(std::uint32_t field, const ProtoWire& message);

  // Packed runs: one length-delimited field holding the elements back to back.
  ProtoWire& PackedSInt32(std::uint32_t field, std::initializer_list<std::int32_t> values);
  ProtoWire& PackedVarint(std::uint32_t field, std::initializer_list<std::uint64_t> values);
  ProtoWire& PackedFloat(std::uint32_t field, std::initializer_list<float> values);

  const std::string& Bytes() const { return m_bytes; }
  std::size_t Size() const { return m_bytes.size(); }

  static std::string Varint64(std::uint64_t value);
  static std::uint32_t ZigZag(std::int32_t value);

 private:
  std::string m_bytes;
};

}  // namespace Test
}  // namespace Kx
