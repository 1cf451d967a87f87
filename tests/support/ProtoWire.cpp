/*
 * Appends encoded fields to one growing byte string, each call returning the object so that calls
 * chain. The typed methods reduce to a tag followed by a varint, fixed-width bytes or a length
 * with its payload. Nothing checks that a tag matches what follows, so the raw methods can be
 * mixed in to form malformed messages.
 */
#include "support/ProtoWire.h"

#include <cstring>

namespace Kx {
namespace Test {

namespace {
template <typename T>
std::string LittleEndian(T value) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  // The test hosts are little-endian, like the wire.
  return std::string(reinterpret_cast<const char*>(raw), sizeof(T));
}
}  // namespace

std::string ProtoWire::Varint64(std::uint64_t value) {
  std::string out;
  // Emits seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes
  // AC 02. Zero still yields one byte, and the largest values take ten.
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

std::uint32_t ProtoWire::ZigZag(std::int32_t value) {
  // The right shift gives all ones for a negative value and zero otherwise, so small magnitudes
  // stay short: -1 becomes 1, 1 becomes 2 and -2 becomes 3.
  return (static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31);
}

ProtoWire& ProtoWire::Tag(std::uint32_t field, int wireType) {
  // The low three bits hold the wire type, so field 1 with Length gives 0x0A. Widening first keeps
  // the top bits of a large field number from being shifted out.
  return RawVarint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wireType));
}

ProtoWire& ProtoWire::RawVarint(std::uint64_t value) {
  m_bytes += Varint64(value);
  return *this;
}

ProtoWire& ProtoWire::RawBytes(const std::string& bytes) {
  m_bytes += bytes;
  return *this;
}

ProtoWire& ProtoWire::VarintField(std::uint32_t field, std::uint64_t value) {
  return Tag(field, Varint).RawVarint(value);
}

ProtoWire& ProtoWire::Int32Field(std::uint32_t field, std::int32_t value) {
  // A negative value therefore takes ten bytes as a varint, where SInt32Field would write -1 in
  // one.
  return VarintField(field, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

ProtoWire& ProtoWire::SInt32Field(std::uint32_t field, std::int32_t value) {
  return VarintField(field, ZigZag(value));
}

ProtoWire& ProtoWire::FloatField(std::uint32_t field, float value) {
  return Tag(field, Fixed32).RawBytes(LittleEndian(value));
}

ProtoWire& ProtoWire::DoubleField(std::uint32_t field, double value) {
  return Tag(field, Fixed64).RawBytes(LittleEndian(value));
}

ProtoWire& ProtoWire::Fixed32Field(std::uint32_t field, std::uint32_t value) {
  return Tag(field, Fixed32).RawBytes(LittleEndian(value));
}

ProtoWire& ProtoWire::Fixed64Field(std::uint32_t field, std::uint64_t value) {
  return Tag(field, Fixed64).RawBytes(LittleEndian(value));
}

ProtoWire& ProtoWire::BytesField(std::uint32_t field, const std::string& bytes) {
  return Tag(field, Length).RawVarint(bytes.size()).RawBytes(bytes);
}

ProtoWire& ProtoWire::MessageField(std::uint32_t field, const ProtoWire& message) {
  // The nested bytes are copied now, so fields added to the message later do not appear here.
  return BytesField(field, message.Bytes());
}

ProtoWire& ProtoWire::PackedSInt32(std::uint32_t field, std::initializer_list<std::int32_t> values) {
  std::string payload;
  // The payload is built first because its byte length, not its element count, precedes it. An
  // empty list still writes a field, of length 0.
  for (std::int32_t v : values) payload += Varint64(ZigZag(v));
  return BytesField(field, payload);
}

ProtoWire& ProtoWire::PackedVarint(std::uint32_t field, std::initializer_list<std::uint64_t> values) {
  std::string payload;
  for (std::uint64_t v : values) payload += Varint64(v);
  return BytesField(field, payload);
}

ProtoWire& ProtoWire::PackedFloat(std::uint32_t field, std::initializer_list<float> values) {
  std::string payload;
  for (float v : values) payload += LittleEndian(v);
  return BytesField(field, payload);
}

}  // namespace Test
}  // namespace Kx
