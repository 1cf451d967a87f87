// Seeds: two small fonts of the formats FreeType reads most. A TrueType
// font whose "A" is a box, "B" a triangle and space empty, with a kerning
// pair (A, B), mapped through a Unicode cmap; and a BDF bitmap font of 8
// pixels with the same three characters.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FuzzSeeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

void U16(Bytes& out, unsigned value) { out.insert(out.end(), {uint8_t(value >> 8), uint8_t(value)}); }
void U32(Bytes& out, uint32_t value) {
  U16(out, value >> 16);
  U16(out, value & 0xFFFF);
}

// One simple glyph: a closed contour of on-curve points, 16-bit coordinates.
Bytes Outline(const std::vector<std::pair<int, int>>& points) {
  Bytes glyph;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  for (const auto& [x, y] : points) {
    xMin = std::min(xMin, x), yMin = std::min(yMin, y), xMax = std::max(xMax, x), yMax = std::max(yMax, y);
  }
  U16(glyph, 1);  // one contour
  for (int v : {xMin, yMin, xMax, yMax}) U16(glyph, unsigned(v) & 0xFFFF);
  U16(glyph, unsigned(points.size() - 1));  // its last point
  U16(glyph, 0);                            // no instructions
  for (size_t i = 0; i < points.size(); ++i) glyph.push_back(0x01);  // on curve, long deltas
  int last = 0;
  for (const auto& point : points) U16(glyph, unsigned(point.first - last) & 0xFFFF), last = point.first;
  last = 0;
  for (const auto& point : points) U16(glyph, unsigned(point.second - last) & 0xFFFF), last = point.second;
  if (glyph.size() % 2) glyph.push_back(0);
  return glyph;
}

Bytes TrueType() {
  // Glyphs: 0 the missing glyph, 1 "A", 2 "B", 3 space.
  const std::vector<Bytes> glyphs = {Outline({{50, 0}, {50, 700}, {450, 700}, {450, 0}}),
                                     Outline({{50, 0}, {50, 700}, {550, 700}, {550, 0}}),
                                     Outline({{0, 0}, {300, 700}, {600, 0}}), Bytes()};
  std::map<std::string, Bytes> tables;
  Bytes& glyf = tables["glyf"];
  Bytes& loca = tables["loca"];
  for (const Bytes& glyph : glyphs) {
    U16(loca, unsigned(glyf.size() / 2));
    glyf.insert(glyf.end(), glyph.begin(), glyph.end());
  }
  U16(loca, unsigned(glyf.size() / 2));

  Bytes& head = tables["head"];
  U32(head, 0x00010000);  // version
  U32(head, 0x00010000);  // revision
  U32(head, 0);           // checksum adjustment
  U32(head, 0x5F0F3CF5);  // magic
  U16(head, 0x000B);      // flags: baseline at 0, integer scaling
  U16(head, 1000);        // units per em
  for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
  for (unsigned v : {0u, 0u, 600u, 700u}) U16(head, v);
  U16(head, 0);  // mac style
  U16(head, 8);  // smallest readable size
  U16(head, 2);  // direction hint
  U16(head, 0);  // short offsets
  U16(head, 0);  // glyph data format

  Bytes& hhea = tables["hhea"];
  U32(hhea, 0x00010000);
  for (unsigned v : {800u, 0xFFFFu - 199u, 0u, 650u, 0u, 0u, 600u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) U16(hhea, v);
  U16(hhea, unsigned(glyphs.size()));  // advances given for every glyph

  Bytes& hmtx = tables["hmtx"];
  for (unsigned advance : {500u, 600u, 650u, 300u}) U16(hmtx, advance), U16(hmtx, 0);

  Bytes& maxp = tables["maxp"];
  U32(maxp, 0x00010000);
  for (unsigned v : {unsigned(glyphs.size()), 4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) U16(maxp, v);

  // Format 4: space, then "A" and "B", then the closing segment.
  struct Segment {
    unsigned first, last, glyph;
  };
  const Segment segments[] = {{0x20, 0x20, 3}, {0x41, 0x42, 1}, {0xFFFF, 0xFFFF, 0}};
  const unsigned count = sizeof segments / sizeof segments[0];
  Bytes map;
  U16(map, 4);
  U16(map, 16 + 8 * count);  // length
  U16(map, 0);               // language
  U16(map, 2 * count);
  U16(map, 4);  // search range, entry selector, range shift for 3 segments
  U16(map, 1);
  U16(map, 2 * count - 4);
  for (const Segment& s : segments) U16(map, s.last);
  U16(map, 0);
  for (const Segment& s : segments) U16(map, s.first);
  for (const Segment& s : segments) U16(map, (s.glyph - s.first) & 0xFFFF);
  for (unsigned i = 0; i < count; ++i) U16(map, 0);
  Bytes& cmap = tables["cmap"];
  U16(cmap, 0);
  U16(cmap, 1);
  U16(cmap, 3);  // Windows, Unicode BMP
  U16(cmap, 1);
  U32(cmap, 12);
  cmap.insert(cmap.end(), map.begin(), map.end());

  Bytes& kern = tables["kern"];
  U16(kern, 0);
  U16(kern, 1);
  U16(kern, 0);   // subtable version
  U16(kern, 20);  // its length
  U16(kern, 1);   // horizontal, format 0
  for (unsigned v : {1u, 6u, 0u, 0u}) U16(kern, v);  // one pair
  U16(kern, 1);
  U16(kern, 2);
  U16(kern, 0xFFFF - 79);  // A before B: -80 units

  Bytes font;
  U32(font, 0x00010000);
  U16(font, unsigned(tables.size()));
  for (unsigned v : {128u, 3u, unsigned(tables.size() * 16 - 128)}) U16(font, v);
  uint32_t offset = uint32_t(12 + 16 * tables.size());
  Bytes data;
  for (const auto& [tag, table] : tables) {  // ordered by tag
    font.insert(font.end(), tag.begin(), tag.end());
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
      uint32_t word = 0;
      for (size_t j = 0; j < 4; ++j) word = word << 8 | (i + j < table.size() ? table[i + j] : 0);
      sum += word;
    }
    U32(font, sum);
    U32(font, offset);
    U32(font, uint32_t(table.size()));
    data.insert(data.end(), table.begin(), table.end());
    while (data.size() % 4) data.push_back(0);
    offset = uint32_t(12 + 16 * tables.size() + data.size());
  }
  font.insert(font.end(), data.begin(), data.end());
  return font;
}

Bytes Bdf() {
  const std::string text =
      "STARTFONT 2.1\n"
      "FONT -fuzz-box-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
      "SIZE 8 75 75\n"
      "FONTBOUNDINGBOX 8 8 0 -1\n"
      "STARTPROPERTIES 4\n"
      "FONT_ASCENT 7\n"
      "FONT_DESCENT 1\n"
      "CHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\n"
      "CHARS 3\n"
      "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 1 1 0 0\nBITMAP\n00\nENDCHAR\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 -1\nBITMAP\n"
      "FF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\n"
      "STARTCHAR B\nENCODING 66\nSWIDTH 1000 0\nDWIDTH 8 0\nBBX 7 7 0 0\nBITMAP\n"
      "10\n10\n28\n28\n44\n44\nFE\nENDCHAR\n"
      "ENDFONT\n";
  return Bytes(text.begin(), text.end());
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() { return {{"truetype-boxes", TrueType()}, {"bdf-8px", Bdf()}}; }

}  // namespace

VELMARA_FUZZ_SEEDS(font, MakeSeeds);
