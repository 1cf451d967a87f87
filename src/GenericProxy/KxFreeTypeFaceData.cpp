/*
 * Opens a font file with stdio and hands it to FreeType as a custom stream, so the face reads
 * through two callbacks instead of a path. The constructor measures the file, fills the stream and
 * opens face 0; a failure is logged and leaves no file open. The stream must outlive the face,
 * which the destructor's order ensures.
 */
#include "GenericProxy/KxFreeTypeFaceData.h"

#include <cstdio>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxFreeTypeFaceData");

unsigned long kx_ansi_stream_io(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  // FreeType asks for a bare seek with a count of 0 and then takes a nonzero result as failure;
  // for a larger count the result is the number of bytes read.
  if (count == 0 && offset > stream->size) return 1;
  FILE* file = static_cast<FILE*>(stream->descriptor.pointer);
  // fread moves the file on by itself, so consecutive reads need no seek.
  if (stream->pos != offset) std::fseek(file, long(offset), SEEK_SET);
  return std::fread(buffer, 1, count, file);
}

void kx_ansi_stream_close(FT_Stream stream) {
  if (stream->descriptor.pointer) std::fclose(static_cast<FILE*>(stream->descriptor.pointer));
  // The null descriptor marks the stream as closed; a second fclose on the same FILE would be
  // undefined.
  stream->descriptor.pointer = nullptr;
  stream->size = 0;
  stream->base = nullptr;
}

KxFreeTypeFaceData::KxFreeTypeFaceData(const std::string& path, FT_Library library) {
  FILE* file = std::fopen(path.c_str(), "rb");
  long size = -1;
  if (file && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // A file whose length cannot be had (a folder, say) counts as unopenable.
  if (!file || size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    if (file) std::fclose(file);
    KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeFaceData(" << path << "): could not open";
    return;
  }
  if (size == 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeFaceData(" << path << "): zero-sized";
    std::fclose(file);
    return;
  }

  m_stream.base = nullptr;
  m_stream.size = static_cast<unsigned long>(size);
  m_stream.pos = 0;
  m_stream.descriptor.pointer = file;
  m_stream.read = kx_ansi_stream_io;
  m_stream.close = kx_ansi_stream_close;
  m_streamPointer = &m_stream;

  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &m_stream;
  if (FT_Open_Face(library, &args, 0, &m_face) != 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeFaceData: failed to load font file '" << path << "'";
    // FreeType may have closed the stream already; a second close does nothing.
    kx_ansi_stream_close(&m_stream);
    m_face = nullptr;
    m_streamPointer = nullptr;
  }
}

KxFreeTypeFaceData::~KxFreeTypeFaceData() {
  // The face reads through the stream, so it goes first.
  if (m_face) FT_Done_Face(m_face);
  if (m_streamPointer) kx_ansi_stream_close(m_streamPointer);
}
