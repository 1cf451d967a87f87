#include "GenericProxy/Fonts/KxFreeTypeFaceData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxFreeTypeFaceData");

unsigned long kx_ansi_stream_io(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (count == 0 && offset > stream->size) return 1;
  FILE* file = static_cast<FILE*>(stream->descriptor.pointer);
  if (stream->pos != offset) std::fseek(file, long(offset), SEEK_SET);
  return std::fread(buffer, 1, count, file);
}

void kx_ansi_stream_close(FT_Stream stream) {
  if (stream->descriptor.pointer) std::fclose(static_cast<FILE*>(stream->descriptor.pointer));
  stream->descriptor.pointer = nullptr;
  stream->size = 0;
  stream->base = nullptr;
}

KxFreeTypeFaceData::KxFreeTypeFaceData(const std::string& path, FT_Library library) {
  // Opened without waiting and read only when regular: a named pipe in a font
  // folder would otherwise hold the glyph worker until a writer came, and a
  // folder or device has no length to read.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  struct stat info {};
  FILE* file = nullptr;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = ::fdopen(fd, "rb");
  if (!file) {
    if (fd >= 0) ::close(fd);
    KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeFaceData(" << path << "): could not open";
    return;
  }
  const long size = static_cast<long>(info.st_size);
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
  if (m_face) FT_Done_Face(m_face);
  if (m_streamPointer) kx_ansi_stream_close(m_streamPointer);
}
