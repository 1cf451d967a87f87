#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Kx {
namespace math {

// The texture-coordinate part of a vertex layout: Count coordinates of type
// Element (short, read as normalised value·32767, or float); Count 0 for none.
template <int Count, typename Element>
struct TexCoord {
  static_assert(Count == 0 || Count == 2, "a layout has 0 or 2 texture coordinates");
  static constexpr int count = Count;
  using type = Element;
  static constexpr std::size_t bytes = Count * sizeof(Element);
};

namespace vertex_detail {

// Each block below adds its offset member only when its attribute is present,
// so a layout names exactly the attributes it has.
template <bool Present, std::size_t Offset>
struct ColorBlock {};
template <std::size_t Offset>
struct ColorBlock<true, Offset> {
  static constexpr std::size_t color_offset = Offset;
};

template <bool Present, std::size_t Offset>
struct TexCoordBlock {};
template <std::size_t Offset>
struct TexCoordBlock<true, Offset> {
  static constexpr std::size_t tex_coord_offset = Offset;
};

template <bool Present, std::size_t Offset>
struct NormalBlock {};
template <std::size_t Offset>
struct NormalBlock<true, Offset> {
  static constexpr std::size_t normal_offset = Offset;
};

template <bool Present, std::size_t Offset>
struct OffsetVecBlock {};
template <std::size_t Offset>
struct OffsetVecBlock<true, Offset> {
  static constexpr std::size_t offset_vec_offset = Offset;
};

template <bool Present, std::size_t Offset>
struct ShiftVecBlock {};
template <std::size_t Offset>
struct ShiftVecBlock<true, Offset> {
  static constexpr std::size_t shift_vec_offset = Offset;
};

// The identities that shape-model draw segments store: dense from 0 to 24;
// -1 for the layouts that carry none.
constexpr int LayoutType(int c, int t, bool texFloat, int n, int p, bool offset, bool shift) {
  if (n != 0) return -1;
  if (!offset && !shift) {
    if (c == 0 && t == 0) return p - 1;                          // 0..2
    if (c == 0 && t == 2 && !texFloat) return p == 2 ? 3 : p == 3 ? 4 : -1;
    if (c == 0 && t == 2 && texFloat) return p == 3 ? 5 : -1;
    if (c == 4 && t == 0) return p == 2 ? 6 : p == 3 ? 7 : -1;
    if (c == 4 && t == 2 && !texFloat) return p == 2 ? 8 : p == 3 ? 9 : -1;
    return -1;
  }
  if (offset && !shift) {
    if (c == 0 && t == 0) return 9 + p;                           // 10..12
    if (c == 0 && t == 2) {
      if (p == 2) return texFloat ? 14 : 13;
      if (p == 3) return texFloat ? 16 : 15;
      return -1;
    }
    if (c == 4 && t == 0) return p == 2 ? 17 : p == 3 ? 18 : -1;
    if (c == 4 && t == 2) {
      if (p == 2) return texFloat ? 20 : 19;
      if (p == 3) return texFloat ? 22 : 21;
    }
    return -1;
  }
  if (offset && shift && c == 0 && t == 2 && p == 3) return texFloat ? 24 : 23;
  return -1;
}

template <int Id>
struct TypeBlock {
  static constexpr int Type() { return Id; }
};
template <>
struct TypeBlock<-1> {};

}  // namespace vertex_detail

template <int C, typename TC, int N, int P, bool Offset, bool Shift>
struct Vertex;

// One interleaved vertex: colour (C bytes), texture coordinates, normal (N
// shorts padded to 8 bytes), P float position components, offset vector and
// shift vector (2 floats each), each present only when asked for and packed
// one after the other. Builders, buffers, shader input layouts and renderers
// agree on these offsets byte for byte.
template <int C, int T, typename E, int N, int P, bool Offset, bool Shift>
struct Vertex<C, TexCoord<T, E>, N, P, Offset, Shift>
    : vertex_detail::ColorBlock<(C > 0), 0>,
      vertex_detail::TexCoordBlock<(T > 0), C>,
      vertex_detail::NormalBlock<(N > 0), C + TexCoord<T, E>::bytes>,
      vertex_detail::OffsetVecBlock<Offset, C + TexCoord<T, E>::bytes + (N > 0 ? 8 : 0) + 4 * P>,
      vertex_detail::ShiftVecBlock<Shift, C + TexCoord<T, E>::bytes + (N > 0 ? 8 : 0) + 4 * P + (Offset ? 8 : 0)>,
      vertex_detail::TypeBlock<vertex_detail::LayoutType(C, T, sizeof(E) == sizeof(float), N, P, Offset, Shift)> {
  static_assert(C == 0 || C == 4, "a layout has 0 or 4 colour components");
  static_assert(N == 0 || N == 3, "a layout has 0 or 3 normal components");
  static_assert(P >= 1 && P <= 3, "a layout has 1 to 3 position components");
  static_assert(T == 0 || std::is_same<E, short>::value || std::is_same<E, float>::value,
                "texture coordinates are short or float");

  using TexCoordType = E;
  static constexpr int color_components = C;
  static constexpr int tex_coord_count = T;
  static constexpr int normal_components = N;
  static constexpr int coord_components = P;

  static constexpr std::size_t coord_offset = C + TexCoord<T, E>::bytes + (N > 0 ? 8 : 0);
  static constexpr std::size_t size = coord_offset + 4 * P + (Offset ? 8 : 0) + (Shift ? 8 : 0);

  // Field access through the byte offsets (the fields are not aligned as
  // members would be, so they are copied, never referenced).
  uint8_t GetColor(int i) const { return m_bytes[i]; }
  void SetColor(int i, uint8_t value) { m_bytes[i] = value; }
  E GetTexCoord(int i) const { return Load<E>(TexStart() + i * sizeof(E)); }
  void SetTexCoord(int i, E value) { Store(TexStart() + i * sizeof(E), value); }
  int16_t GetNormal(int i) const { return Load<int16_t>(C + TexCoord<T, E>::bytes + i * 2); }
  void SetNormal(int i, int16_t value) { Store<int16_t>(C + TexCoord<T, E>::bytes + i * 2, value); }
  float GetCoord(int i) const { return Load<float>(coord_offset + i * 4); }
  void SetCoord(int i, float value) { Store(coord_offset + i * 4, value); }
  float GetOffsetVec(int i) const { return Load<float>(coord_offset + 4 * P + i * 4); }
  void SetOffsetVec(int i, float value) { Store(coord_offset + 4 * P + i * 4, value); }
  float GetShiftVec(int i) const { return Load<float>(coord_offset + 4 * P + (Offset ? 8 : 0) + i * 4); }
  void SetShiftVec(int i, float value) { Store(coord_offset + 4 * P + (Offset ? 8 : 0) + i * 4, value); }

  const uint8_t* data() const { return m_bytes; }

 private:
  static constexpr std::size_t TexStart() { return C; }
  template <typename V>
  V Load(std::size_t at) const {
    V v;
    std::memcpy(&v, m_bytes + at, sizeof(V));
    return v;
  }
  template <typename V>
  void Store(std::size_t at, V v) {
    std::memcpy(m_bytes + at, &v, sizeof(V));
  }

  alignas(4) uint8_t m_bytes[size] = {};
};

}  // namespace math
}  // namespace Kx
