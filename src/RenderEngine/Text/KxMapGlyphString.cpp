/*
 * Measures the glyph strings that the server builds and tells whether they are ready to draw.
 * Metrics are read from the glyphs on each call and scaled by each glyph's own factor for the
 * requested size. The width adds the total of the kerning list, which takes one neighbouring pair
 * at a time. The measuring functions do not check that the glyphs are loaded.
 */
#include "RenderEngine/Text/KxMapGlyphString.h"

#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"

namespace {

// The x kerning of `glyph` followed by `next`, at render size s.
float Kerning(const KxMapGlyph& glyph, const std::shared_ptr<KxMapGlyph>& next, unsigned int size) {
  const auto& info = glyph.GetInfo();
  // Either glyph may have no info yet; such a pair counts as unkerned.
  if (!next || !info || !next->GetInfo()) return 0;
  // The left glyph holds the table, keyed by the right one's glyphIndex, not by its character
  // code.
  const auto entry = info->kerning.find(next->GetInfo()->glyphIndex);
  if (entry == info->kerning.end()) return 0;
  return float(entry->second[0]) * glyph.GetScaleAdjust(size);
}

}  // namespace

bool KxMapGlyphStringIsLoaded(const KxMapGlyphString& glyphs) {
  if (!glyphs) return true;
  for (const auto& glyph : *glyphs)
    if (glyph && !glyph->IsLoaded()) return false;
  return true;
}

double KxMapGlyphStringGetWidth(const KxMapGlyphString& glyphs, unsigned int size, double spacing) {
  if (!glyphs) return 0;
  double width = 0;
  for (const auto& glyph : *glyphs)
    if (glyph) width += double(glyph->GetHorizontalAdvance(size)) + spacing * glyph->GetScaleAdjust(size);
  return width + KxMapGlyphStringGetTotalKerning(glyphs, size);
}

double KxMapGlyphStringGetHeight(const KxMapGlyphString& glyphs, unsigned int size, double spacing) {
  if (!glyphs) return 0;
  double height = 0;
  for (const auto& glyph : *glyphs)
    if (glyph) height += double(glyph->GetVerticalAdvance(size)) + spacing * glyph->GetScaleAdjust(size);
  return height;
}

std::vector<float> KxMapGlyphStringGetKernings(const KxMapGlyphString& glyphs, unsigned int size) {
  std::vector<float> kernings;
  if (!glyphs) return kernings;
  // Written as i + 1 < size because size() - 1 would wrap round for an empty string.
  for (size_t i = 0; i + 1 < glyphs->size(); ++i) {
    if ((*glyphs)[i]) kernings.push_back(Kerning(*(*glyphs)[i], (*glyphs)[i + 1], size));
  }
  return kernings;
}

float KxMapGlyphStringGetTotalKerning(const KxMapGlyphString& glyphs, unsigned int size) {
  float total = 0;
  for (float kerning : KxMapGlyphStringGetKernings(glyphs, size)) total += kerning;
  return total;
}
