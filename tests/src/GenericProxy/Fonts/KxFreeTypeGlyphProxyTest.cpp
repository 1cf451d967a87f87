// The glyph source on Debian's fonts. Fonts are found relative to the
// working directory, which belongs to the whole process, so every test that
// reads them runs in a fresh process of its own.
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "support/FontFolder.h"
#include "support/FreshProcess.h"
#include "support/HeldGate.h"
#include "support/LogCapture.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

using Kx::Test::LogCapture;
using Kx::Test::StderrCapture;
using Kx::Test::TempDir;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

namespace {

const std::string& DejaVuSans() { return Kx::Tools::BuiltInFontLinks()[0].target; }

// A glyph request that records what the source does with it.
class RecordingGlyphRequest : public KxMapGlyphData {
 public:
  RecordingGlyphRequest(unsigned code, const std::string& face, eKxMapFontStyle style, unsigned size,
                        unsigned maxWidth = 128, unsigned maxHeight = 128)
      : m_code(code), m_face(face), m_style(style), m_size(size), m_maxWidth(maxWidth), m_maxHeight(maxHeight) {}

  unsigned int GetCode() const override { return m_code; }
  const std::string& GetFontFace() const override { return m_face; }
  eKxMapFontStyle GetFontFaceStyle() const override { return m_style; }
  unsigned int GetFontSize() const override { return m_size; }
  unsigned int GetMaxBitmapWidth() const override { return m_maxWidth; }
  unsigned int GetMaxBitmapHeight() const override { return m_maxHeight; }
  bool SetGlyph(const std::shared_ptr<KxMapGlyphInfo>& info, const KxBitmap& bitmap) override {
    EXPECT_TRUE(results.empty()) << "glyph stored after completion";
    this->info = info;
    this->bitmap = bitmap;
    return true;
  }
  void SetRequestResult(eKxMapRequestResult result) override {
    results.push_back(result);
    completingThread = std::this_thread::get_id();
  }

  std::shared_ptr<KxMapGlyphInfo> info;
  std::optional<KxBitmap> bitmap;
  std::vector<eKxMapRequestResult> results;
  std::thread::id completingThread;

 private:
  const unsigned m_code;
  const std::string m_face;
  const eKxMapFontStyle m_style;
  const unsigned m_size;
  const unsigned m_maxWidth;
  const unsigned m_maxHeight;
};

std::shared_ptr<RecordingGlyphRequest> Request(KxFreeTypeGlyphProxy& proxy, unsigned code, const std::string& face,
                                               eKxMapFontStyle style, unsigned size, unsigned maxWidth = 128,
                                               unsigned maxHeight = 128) {
  auto request = std::make_shared<RecordingGlyphRequest>(code, face, style, size, maxWidth, maxHeight);
  proxy.RequestGlyph(request);
  return request;
}

bool Completed(const RecordingGlyphRequest& request) {
  return request.results == std::vector<eKxMapRequestResult>{eKxMapRequestResult_Complete} && request.info &&
         request.bitmap;
}

// A working directory with the built-in faces' fonts in ./fonts/, for the
// life of the object (in a fresh process: the old directory is not restored).
class FontWorkingDirectory {
 public:
  // `below` names a folder inside the one holding fonts/ to work in.
  explicit FontWorkingDirectory(const std::string& below = "") {
    std::string error;
    EXPECT_TRUE(Kx::Tools::MakeFontFolder(m_dir.Path(), &error)) << error;
    std::filesystem::create_directories(m_dir / below);
    EXPECT_EQ(chdir((m_dir / below).c_str()), 0);
  }
  const TempDir& Dir() const { return m_dir; }

 private:
  TempDir m_dir;
};

// FreeType's own rendering of a character in a font file, to compare with.
class Reference {
 public:
  Reference(const std::string& path, unsigned code, unsigned size) {
    EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
    EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &m_face), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(m_face, size, size), 0);
    EXPECT_EQ(FT_Load_Char(m_face, code, FT_LOAD_RENDER), 0);
  }
  ~Reference() {
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
  }
  FT_Face Face() const { return m_face; }
  FT_GlyphSlot Slot() const { return m_face->glyph; }
  // The coverage of the first w columns of the top h rows as luminance-alpha
  // texels, the bitmap turned upside down.
  Bytes Texels(unsigned w, unsigned h) const {
    const FT_Bitmap& b = Slot()->bitmap;
    Bytes texels;
    for (unsigned row = h; row-- > 0;)
      for (unsigned column = 0; column < w; ++column) texels.insert(texels.end(), {255, b.buffer[row * b.pitch + column]});
    return texels;
  }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

Bytes Pixels(const KxBitmap& bitmap) {
  if (!bitmap.GetPixels()) return Bytes();
  return Bytes(bitmap.GetPixels().get(), bitmap.GetPixels().get() + bitmap.GetSize());
}

TEST(KxFreeTypeGlyphProxy, AFaceFoundNowhereIsOneWarningAndNothingOnStandardError) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir empty;
    ASSERT_EQ(chdir(empty.Path().c_str()), 0);
    KxFreeTypeGlyphProxy proxy;
    Kx::Test::TopicLevelScope proxyWarnings("KxFreeTypeGlyphProxy", Kx::Foundation::LogLevel_Warning);
    Kx::Test::TopicLevelScope faceWarnings("KxFreeTypeFaceData", Kx::Foundation::LogLevel_Warning);
    StderrCapture stderrCapture;
    LogCapture log;
    // Every glyph of a missing face asks; each style is a face of its own.
    for (int round = 0; round < 3; ++round) {
      for (eKxMapFontStyle style : {eKxMapFontStyle_Regular, eKxMapFontStyle_Bold, eKxMapFontStyle_Italic,
                                    eKxMapFontStyle_BoldItalic}) {
        auto request = Request(proxy, 'A' + round, "Foo", style, 32);
        EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail});
        EXPECT_FALSE(request->info);
      }
    }
    EXPECT_EQ(stderrCapture.Lines(), Lines());
    const std::vector<LogCapture::Line> lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(log.Texts());
    for (const std::string name : {"Foo", "Foo-Bold", "Foo-Italic", "Foo-BoldItalic"}) {
      EXPECT_EQ(log.Count("KxFreeTypeGlyphProxy::RequestGlyph(\"" + name + "\"): not found"), 1u) << name;
    }
    for (const auto& line : lines) EXPECT_EQ(line.priority, Kx::Foundation::PlatformLog_Warn) << line.text;
    // The warning says where the face was looked for, in the order tried.
    EXPECT_EQ(log.Count("RequestGlyph(\"Foo\"): not found at ./Droid/DRD01-70-02-05-OTF/Foo.otf, "
                        "./fonts/Droid/DRD01-70-02-05-OTF/Foo.otf, ./Foo.ttf, ./fonts/Foo.ttf, "
                        "/system/fonts/Foo.ttf, /system/fonts/DroidSans.ttf"),
              1u);
  });
}

TEST(KxFreeTypeGlyphProxy, AMissingFaceIsLookedForAgainAndTemplatesAreTriedInOrder) {
  EXPECT_IN_FRESH_PROCESS({
    TempDir dir;
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    KxFreeTypeGlyphProxy proxy;
    EXPECT_EQ(Request(proxy, 'A', "Foo", eKxMapFontStyle_Regular, 32)->results,
              std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail});
    // Once the face is there it loads: from ./%s.ttf (Noto, no kerning)
    // before ./fonts/%s.ttf (DejaVu, which kerns "A").
    const auto& links = Kx::Tools::BuiltInFontLinks();
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::create_symlink(links[0].target, dir / "fonts/Foo.ttf");
    std::filesystem::create_symlink(links[2].target, dir / "Foo.ttf");
    StderrCapture stderrCapture;
    auto request = Request(proxy, 'A', "Foo", eKxMapFontStyle_Regular, 32);
    ASSERT_TRUE(Completed(*request));
    EXPECT_TRUE(request->info->kerning.empty());
    EXPECT_EQ(stderrCapture.Lines(), Lines());
  });
}

TEST(KxFreeTypeGlyphProxy, ALetterIsMeasuredAsFreeTypeRendersIt) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    auto request = Request(proxy, 'A', "Arial", eKxMapFontStyle_Regular, 32);
    ASSERT_TRUE(Completed(*request));
    EXPECT_EQ(request->completingThread, std::this_thread::get_id());

    const Reference dejaVu(DejaVuSans(), 'A', 32);
    const FT_GlyphSlot slot = dejaVu.Slot();
    const KxMapGlyphInfo& info = *request->info;
    EXPECT_EQ(info.code, unsigned('A'));
    EXPECT_EQ(info.glyphIndex, FT_Get_Char_Index(dejaVu.Face(), 'A'));
    EXPECT_EQ(info.fontSize, 32u);
    EXPECT_EQ(info.fontFace, "Arial");
    EXPECT_EQ(info.originX, float(-slot->bitmap_left));
    EXPECT_EQ(info.originY, float(int(slot->bitmap.rows) - slot->bitmap_top));
    EXPECT_EQ(info.advanceX, slot->metrics.horiAdvance / 64.0f);
    EXPECT_EQ(info.advanceY, slot->metrics.vertAdvance / 64.0f);
    EXPECT_EQ(info.centerX, slot->bitmap.width / 2.0f + info.originX);
    EXPECT_EQ(info.centerY, 32 / 3.0f + info.originY);
    EXPECT_GT(info.advanceX, 15.0f);

    const KxBitmap& bitmap = *request->bitmap;
    EXPECT_EQ(bitmap.GetFormat(), Kx::Graphics::eColorFormat_LuminanceAlpha);
    ASSERT_EQ(bitmap.GetWidth(), slot->bitmap.width);
    ASSERT_EQ(bitmap.GetHeight(), slot->bitmap.rows);
    EXPECT_EQ(Pixels(bitmap), dejaVu.Texels(slot->bitmap.width, slot->bitmap.rows));

    // DejaVu's kern table pulls V towards A by 2 pixels at this size.
    const FT_UInt v = FT_Get_Char_Index(dejaVu.Face(), 'V');
    ASSERT_EQ(info.kerning.count(v), 1u);
    EXPECT_EQ(info.kerning.at(v), Kx::math::Vec2<int>(-2, 0));
    for (const auto& pair : info.kerning) EXPECT_NE(pair.second[0], 0) << pair.first;
  });
}

TEST(KxFreeTypeGlyphProxy, AFaceWithoutKerningGivesAnEmptyKerningMap) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    auto request = Request(proxy, 'A', "DroidSansPro", eKxMapFontStyle_Regular, 32);
    ASSERT_TRUE(Completed(*request));
    EXPECT_GT(request->bitmap->GetWidth(), 0u);
    EXPECT_TRUE(request->info->kerning.empty());
  });
}

TEST(KxFreeTypeGlyphProxy, AFaceIsOpenedOnceAndEachStyleIsAFaceOfItsOwn) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    Kx::Test::TopicLevelScope proxyWarnings("KxFreeTypeGlyphProxy", Kx::Foundation::LogLevel_Warning);
    Kx::Test::TopicLevelScope faceWarnings("KxFreeTypeFaceData", Kx::Foundation::LogLevel_Warning);
    LogCapture log;
    StderrCapture opening;
    ASSERT_TRUE(Completed(*Request(proxy, 'A', "Arial", eKxMapFontStyle_Regular, 32)));
    // Found through ./fonts/%s.ttf, the three templates before it in silence.
    EXPECT_EQ(opening.Lines(), Lines());

    ASSERT_TRUE(std::filesystem::remove(fonts.Dir() / "fonts/Arial.ttf"));
    StderrCapture reuse;
    auto again = Request(proxy, 'B', "Arial", eKxMapFontStyle_Regular, 32);
    EXPECT_EQ(reuse.Lines(), Lines());
    EXPECT_TRUE(Completed(*again));
    EXPECT_EQ(again->info->glyphIndex, Reference(DejaVuSans(), 'B', 32).Slot()->glyph_index);

    // Bold is another file.
    StderrCapture bold;
    auto boldRequest = Request(proxy, 'B', "Arial", eKxMapFontStyle_Bold, 32);
    EXPECT_EQ(bold.Lines(), Lines());
    ASSERT_TRUE(Completed(*boldRequest));
    EXPECT_GT(boldRequest->info->advanceX, again->info->advanceX);
    EXPECT_EQ(log.Texts(), std::vector<std::string>());
  });
}

TEST(KxFreeTypeGlyphProxy, BitmapsAreCutToTheCellAndEmptyGlyphsKeepTheirAdvance) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    struct Case {
      unsigned code, size, maxWidth, maxHeight;
    };
    // Glyphs larger than their pixel size: at 16 pixels DZ is 21 wide, O with
    // ogonek and macron 17 tall, the Cyrillic hundred-thousands sign both.
    const Case cases[] = {
        {0x1C4, 16, 16, 128},
        // Taller than the cell: the top rows stay.
        {0x1EC, 16, 128, 16},
        {0x488, 16, 16, 16},
        {'x', 20, 128, 128},
    };
    for (const Case& c : cases) {
      auto request = Request(proxy, c.code, "Arial", eKxMapFontStyle_Regular, c.size, c.maxWidth, c.maxHeight);
      ASSERT_TRUE(Completed(*request)) << std::hex << c.code;
      const Reference dejaVu(DejaVuSans(), c.code, c.size);
      EXPECT_TRUE(dejaVu.Slot()->bitmap.width > c.maxWidth || dejaVu.Slot()->bitmap.rows > c.maxHeight ||
                  c.code == 'x')
          << std::hex << c.code << " fits its cell";
      const FT_Bitmap& full = dejaVu.Slot()->bitmap;
      const unsigned w = std::min(full.width, c.maxWidth);
      const unsigned h = std::min(full.rows, c.maxHeight);
      EXPECT_EQ(request->bitmap->GetWidth(), w) << std::hex << c.code;
      EXPECT_EQ(request->bitmap->GetHeight(), h) << std::hex << c.code;
      EXPECT_EQ(Pixels(*request->bitmap), dejaVu.Texels(w, h)) << std::hex << c.code << " " << c.maxWidth << "x"
                                                               << c.maxHeight;
      // Metrics are those of the whole glyph.
      EXPECT_EQ(request->info->originY, float(int(full.rows) - dejaVu.Slot()->bitmap_top)) << std::hex << c.code;
    }

    auto space = Request(proxy, ' ', "Arial", eKxMapFontStyle_Regular, 32);
    ASSERT_TRUE(Completed(*space));
    EXPECT_TRUE(space->bitmap->GetWidth() == 0 || space->bitmap->GetHeight() == 0);
    EXPECT_EQ(space->info->advanceX, Reference(DejaVuSans(), ' ', 32).Slot()->metrics.horiAdvance / 64.0f);
    EXPECT_GT(space->info->advanceX, 0.0f);
  });
}

// A style may ask for any size; a glyph larger than its cell could only be
// cut, after FreeType had rasterised all of it (seconds at 20,000 pixels).
// It renders at the cell's size instead, whole, with its metrics at that
// size (the glyph scales them to the asked one), and each face, style and
// size says so once.
TEST(KxFreeTypeGlyphProxy, ASizeLargerThanTheCellRendersAtTheCellsSize) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    Kx::Test::TopicLevelScope warnings("KxFreeTypeGlyphProxy", Kx::Foundation::LogLevel_Warning);
    LogCapture log;
    struct Case {
      unsigned code, size;
      eKxMapFontStyle style;
      unsigned maxWidth, maxHeight, rendered;
    };
    const Case cases[] = {
        {'W', 20000, eKxMapFontStyle_Regular, 32, 32, 32},
        {'A', 20000, eKxMapFontStyle_Regular, 32, 32, 32},
        {'W', 20000, eKxMapFontStyle_Bold, 32, 32, 32},
        {'g', 40, eKxMapFontStyle_Regular, 64, 24, 24},
        {'g', 32, eKxMapFontStyle_Regular, 32, 32, 32},
        {'g', 20, eKxMapFontStyle_Regular, 32, 32, 20},
    };
    for (const Case& c : cases) {
      auto request = Request(proxy, c.code, "Arial", c.style, c.size, c.maxWidth, c.maxHeight);
      ASSERT_TRUE(Completed(*request)) << c.size;
      EXPECT_EQ(request->info->fontSize, c.rendered) << c.size;
      if (c.style != eKxMapFontStyle_Regular) continue;
      const Reference dejaVu(DejaVuSans(), c.code, c.rendered);
      const FT_Bitmap& whole = dejaVu.Slot()->bitmap;
      ASSERT_EQ(request->bitmap->GetWidth(), whole.width) << c.size;
      ASSERT_EQ(request->bitmap->GetHeight(), whole.rows) << c.size;
      EXPECT_EQ(Pixels(*request->bitmap), dejaVu.Texels(whole.width, whole.rows)) << c.size;
      EXPECT_EQ(request->info->advanceX, dejaVu.Slot()->metrics.horiAdvance / 64.0f) << c.size;
    }
    const std::vector<std::string> texts = log.Texts();
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(log.Count("font size 20000 of \"Arial\" rendered at 32"), 1u);
    EXPECT_EQ(log.Count("font size 20000 of \"Arial-Bold\" rendered at 32"), 1u);
    EXPECT_EQ(log.Count("font size 40 of \"Arial\" rendered at 24"), 1u);
  });
}

TEST(KxFreeTypeGlyphProxy, NonLatinLettersRenderFromDejaVu) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    // Greek, Cyrillic, Arabic and Hebrew letters of place names.
    for (unsigned code : {0x3A9u, 0x3B1u, 0x416u, 0x434u, 0x628u, 0x645u, 0x5D0u, 0x5E9u}) {
      auto request = Request(proxy, code, "Arial", eKxMapFontStyle_Regular, 24);
      ASSERT_TRUE(Completed(*request)) << std::hex << code;
      EXPECT_NE(request->info->glyphIndex, 0u) << std::hex << code;
      const Bytes pixels = Pixels(*request->bitmap);
      bool covered = false;
      for (size_t i = 1; i < pixels.size(); i += 2) covered = covered || pixels[i] > 0;
      EXPECT_TRUE(covered) << std::hex << code;
    }
  });
}

TEST(KxFreeTypeGlyphProxy, FaceNamesThatReachOutsideTheFontFoldersNameNoFont) {
  EXPECT_IN_FRESH_PROCESS({
    // Fonts in the working directory and in its parent, so that any of
    // these names would load a font if it became a path.
    FontWorkingDirectory fonts("work");
    ASSERT_TRUE(Kx::Tools::MakeFontFolder(fonts.Dir() / "work"));
    KxFreeTypeGlyphProxy proxy;
    Kx::Test::TopicLevelScope proxyWarnings("KxFreeTypeGlyphProxy", Kx::Foundation::LogLevel_Warning);
    Kx::Test::TopicLevelScope faceWarnings("KxFreeTypeFaceData", Kx::Foundation::LogLevel_Warning);
    for (const std::string face : {std::string("../fonts/Arial"), std::string("fonts/Arial"), std::string(".."),
                                   std::string("Arial\0.otf", 10)}) {
      LogCapture log;
      auto request = Request(proxy, 'A', face, eKxMapFontStyle_Regular, 32);
      EXPECT_EQ(request->results, std::vector<eKxMapRequestResult>{eKxMapRequestResult_Fail}) << face;
      // Not a single path tried: the face is missing, nothing else (a log
      // line ends at a NUL in the name).
      const std::vector<std::string> texts = log.Texts();
      ASSERT_EQ(texts.size(), 1u) << face;
      EXPECT_NE(texts[0].find("KxFreeTypeGlyphProxy::RequestGlyph(\""), std::string::npos) << texts[0];
    }
    EXPECT_TRUE(Completed(*Request(proxy, 'A', "Arial", eKxMapFontStyle_Regular, 32)));
  });
}

TEST(KxFreeTypeGlyphProxy, ThreadsAskingAtOnceEachGetTheirGlyphsOnTheirOwnThread) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    auto proxy = std::make_shared<KxFreeTypeGlyphProxy>();
    constexpr int kThreads = 8;
    std::vector<std::vector<std::shared_ptr<RecordingGlyphRequest>>> requests(kThreads);
    std::vector<std::thread::id> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        ids[t] = std::this_thread::get_id();
        const std::pair<const char*, eKxMapFontStyle> faces[] = {
            {"Arial", eKxMapFontStyle_Regular}, {"Arial", eKxMapFontStyle_Bold}, {"DroidSansPro", eKxMapFontStyle_Regular}};
        for (unsigned code = 'a'; code <= 'z'; ++code) {
          const auto& face = faces[(code + t) % 3];
          requests[t].push_back(Request(*proxy, code, face.first, face.second, 12 + t));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      for (const auto& request : requests[t]) {
        EXPECT_TRUE(Completed(*request)) << t << " " << char(request->GetCode());
        EXPECT_EQ(request->completingThread, ids[t]);
        EXPECT_EQ(request->info->code, request->GetCode());
        EXPECT_EQ(request->info->fontSize, unsigned(12 + t));
      }
    }
  });
}

// A request whose completion is held on its thread until the test lets it
// go: a worker in the middle of its glyph.
class HeldGlyphRequest : public RecordingGlyphRequest {
 public:
  using RecordingGlyphRequest::RecordingGlyphRequest;
  void SetRequestResult(eKxMapRequestResult result) override {
    gate.Hold();
    RecordingGlyphRequest::SetRequestResult(result);
  }
  Kx::Test::HeldGate gate;
};

// A worker's glyph is held in the middle of its work; the host's thread
// has its own glyph rendered meanwhile, without waiting for the worker.
TEST(KxFreeTypeGlyphProxy, AThreadHasItsGlyphWhileAnotherIsInTheMiddleOfOne) {
  EXPECT_IN_FRESH_PROCESS({
    FontWorkingDirectory fonts;
    KxFreeTypeGlyphProxy proxy;
    auto held = std::make_shared<HeldGlyphRequest>('W', "Arial", eKxMapFontStyle_Regular, 32);
    std::thread worker([&] { proxy.RequestGlyph(held); });
    ASSERT_TRUE(held->gate.WaitUntilHolding());
    auto host = std::async(std::launch::async, [&] { return Request(proxy, 'H', "Arial", eKxMapFontStyle_Regular, 32); });
    const bool hadIt = host.wait_for(Kx::Test::TimeLimit(std::chrono::seconds(10))) == std::future_status::ready;
    held->gate.LetGo();
    worker.join();
    EXPECT_TRUE(hadIt) << "the host waited for the worker's glyph";
    EXPECT_TRUE(Completed(*host.get()));
    EXPECT_TRUE(Completed(*held));
  });
}

}  // namespace
