/*
 * Drives the C stream callbacks by hand over a ten-byte file, then builds faces from paths that
 * cannot give one and from a real font. The glyph proxy serves here only to supply the FreeType
 * library, so it is declared before the faces and outlives them. Log and standard error are
 * captured separately: a failure must show as one warning in the log, and neither outcome may
 * write to standard error.
 */
#include "GenericProxy/Fonts/KxFreeTypeFaceData.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxyImpl.h"
#include "support/FontFolder.h"
#include "support/LogCapture.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

using Kx::Test::LogCapture;
using Kx::Test::StderrCapture;
using Kx::Test::TempDir;
using Lines = std::vector<std::string>;

namespace {

TEST(KxFreeTypeFaceData, StreamReadsSeeksAndClosesOnce) {
  TempDir dir;
  FILE* file = std::fopen(dir.WriteFile("bytes", "0123456789").c_str(), "rb");
  ASSERT_TRUE(file);
  FT_StreamRec stream{};
  stream.size = 10;
  stream.descriptor.pointer = file;
  // Any non-null address will do: it lets the check after closing show that the close cleared the
  // field.
  stream.base = reinterpret_cast<unsigned char*>(&stream);

  // A count of 0 only seeks: 0 within the stream, 1 past its end.
  EXPECT_EQ(kx_ansi_stream_io(&stream, 10, nullptr, 0), 0u);
  EXPECT_EQ(kx_ansi_stream_io(&stream, 11, nullptr, 0), 1u);
  unsigned char buffer[8] = {};
  EXPECT_EQ(kx_ansi_stream_io(&stream, 3, buffer, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "3456");
  // A read running past the end returns what there was.
  EXPECT_EQ(kx_ansi_stream_io(&stream, 8, buffer, 8), 2u);
  // Offset 8 of 10 leaves two bytes. The rest of the buffer is not compared, as it may still hold
  // bytes of the read before.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "89");

  kx_ansi_stream_close(&stream);
  EXPECT_EQ(stream.descriptor.pointer, nullptr);
  EXPECT_EQ(stream.base, nullptr);
  EXPECT_EQ(stream.size, 0u);
  // The null descriptor must make this second close do nothing, since closing one FILE twice is
  // undefined behaviour.
  kx_ansi_stream_close(&stream);
}

TEST(KxFreeTypeFaceData, FilesThatGiveNoFaceSayWhyInOneWarning) {
  KxFreeTypeGlyphProxyImpl freeType;
  TempDir dir;
  const std::string missing = dir / "missing.ttf";
  const std::string empty = dir.WriteFile("empty.ttf", "");
  const std::string text = dir.WriteFile("text.ttf", "no font at all, just some text");
  // Opening a named pipe would wait for a writer that never comes.
  const std::string pipe = dir / "pipe.ttf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string warning;
  };
  // Only the text file has bytes to parse, so its warning is about loading. On Linux fopen can
  // open a directory for reading, so a null check on its result would not give the last case its
  // warning.
  const Case cases[] = {
      {missing, "KxFreeTypeFaceData(" + missing + "): could not open"},
      {empty, "KxFreeTypeFaceData(" + empty + "): zero-sized"},
      {text, "KxFreeTypeFaceData: failed to load font file '" + text + "'"},
      {pipe, "KxFreeTypeFaceData(" + pipe + "): could not open"},
      {dir.Path(), "KxFreeTypeFaceData(" + dir.Path() + "): could not open"},
  };
  Kx::Test::TopicLevelScope warnings("KxFreeTypeFaceData", Kx::Foundation::LogLevel_Warning);
  for (const Case& c : cases) {
    // Both captures start afresh for each path and before the face is built, so the count of one
    // belongs to this constructor alone.
    StderrCapture stderrCapture;
    LogCapture log;
    KxFreeTypeFaceData face(c.path, freeType.GetLibrary());
    EXPECT_EQ(face.GetFace(), nullptr) << c.path;
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.path;
    EXPECT_EQ(lines[0].priority, Kx::Foundation::PlatformLog_Warn);
    EXPECT_NE(lines[0].text.find(c.warning), std::string::npos) << lines[0].text;
    EXPECT_EQ(stderrCapture.Lines(), Lines()) << c.path;
  }
}

TEST(KxFreeTypeFaceData, AFontFileOpensSilentlyAsFaceZero) {
  KxFreeTypeGlyphProxyImpl freeType;
  StderrCapture capture;
  {
    KxFreeTypeFaceData face(Kx::Tools::BuiltInFontLinks()[0].target, freeType.GetLibrary());
    ASSERT_NE(face.GetFace(), nullptr);
    EXPECT_STREQ(face.GetFace()->family_name, "DejaVu Sans");
    EXPECT_EQ(face.GetFace()->face_index, 0);
    // Outlines are read from the open file on demand.
    EXPECT_EQ(FT_Set_Pixel_Sizes(face.GetFace(), 20, 20), 0);
    EXPECT_EQ(FT_Load_Char(face.GetFace(), 'x', FT_LOAD_RENDER), 0);
  }
  // Read after the inner block, so that output from the face's destruction would count too.
  EXPECT_EQ(capture.Lines(), Lines());
}

}  // namespace
