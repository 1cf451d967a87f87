#pragma once
// One opened font file: a FreeType face read through a stream over a C file.
// The file stays open as long as the face, since FreeType reads glyph
// outlines from it on demand. Failures are logged as Warnings.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

// FreeType's read function for the stream: with a count of 0 it only seeks,
// and returns 1 for an offset past the end; otherwise the bytes read.
unsigned long kx_ansi_stream_io(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count);
// Closes the stream's file, if any, and clears its base, size and file, so
// a second close does nothing.
void kx_ansi_stream_close(FT_Stream stream);

class KxFreeTypeFaceData {
 public:
  // Opens the font file at `path` as face 0. GetFace() is null when the file
  // cannot be opened, is empty or is no font FreeType can load.
  KxFreeTypeFaceData(const std::string& path, FT_Library library);
  ~KxFreeTypeFaceData();
  KxFreeTypeFaceData(const KxFreeTypeFaceData&) = delete;
  KxFreeTypeFaceData& operator=(const KxFreeTypeFaceData&) = delete;

  FT_Face GetFace() const { return m_face; }

 private:
  FT_Face m_face = nullptr;
  FT_StreamRec m_stream{};
  // &m_stream while the stream is open.
  FT_Stream m_streamPointer = nullptr;
};
