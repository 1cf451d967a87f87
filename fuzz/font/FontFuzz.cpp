// Font files as a device may hold them (cut short, damaged, another format
// under a font's name), the whole way the engine takes them: the FreeType
// glyph source opens the file for a face and renders the characters of
// labels (Latin with a kerned pair, Greek, Arabic, a space, a pictograph)
// in two styles at a bitmap font's size, a label's size and a size far
// beyond the atlas cell; the glyph server's requests make each cell and its
// halo, and the atlas uploads them in the next frame.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphInfo.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Topic.h"
#include "support/NullDevice.h"

namespace {

// A face name no other font path gives a font for.
const char* const kFace = "FuzzFace";
constexpr unsigned kCell = 32;

// The font file: in a folder of this process's own, in memory where the
// system has one.
const std::string& FontPath() {
  static const std::string path = [] {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path own = base / ("velmara-font-" + std::to_string(getpid()));
    std::filesystem::create_directories(own);
    return (own / "font").string();
  }();
  return path;
}

struct Device {
  Device() {
    // The engine's atlas of 256 cells of 32 x 32; every rendered glyph
    // uploads in the next frame.
    conf->SetParam<double>("hardcodes.text.glyph_loads_per_frame", 256);
  }
  std::shared_ptr<Kx::Graphics::RenderInterface> device = std::make_shared<Kx::Fuzz::NullDevice>();
  std::shared_ptr<KxMapConf> conf = std::make_shared<KxMapConf>(configs_default_engine_json);
  std::shared_ptr<KxMapTextureLoader> loader = std::make_shared<KxMapTextureLoader>(device, nullptr, conf);
};

const char* const kTexts[] = {"Main St", "BAB", "\xCE\xA9\xCE\xB1\xCE\xB2", "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9", " ",
                              "\xF0\x9F\x97\xBA"};
const unsigned kSizes[] = {8, 24, 20000};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The source's warnings about what it refuses: once per input would drown
  // the run.
  static const bool s_quiet = (Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Disabled), true);
  (void)s_quiet;
  {
    FILE* file = std::fopen(FontPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  static Device& s_device = *new Device();
  // Made afresh for every input: the source keeps the faces it opened, the
  // atlas the glyphs it holds.
  auto source = std::make_shared<KxFreeTypeGlyphProxy>();
  // Tried first, for every face and style.
  source->FontPath(FontPath().c_str());
  KxMapGlyphServer server(source, s_device.loader, s_device.conf);
  s_device.loader->Pump();

  struct Text {
    KxMapGlyphString glyphs;
    unsigned size;
  };
  std::vector<Text> texts;
  for (const eKxMapFontStyle style : {eKxMapFontStyle_Regular, eKxMapFontStyle_Bold}) {
    for (const unsigned fontSize : kSizes) {
      for (const char* text : kTexts) {
        KxMapGlyphString glyphs =
            server.GetGlyphString(KxUTF8StringToUnicodeString(text), kFace, style, fontSize, fontSize == 8 ? 0 : 2);
        // 2 styles x 3 sizes x 17 characters: the atlas has room for all.
        VELMARA_FUZZ_CHECK(glyphs);
        texts.push_back({glyphs, fontSize});
      }
    }
  }
  server.ProcessQueue();
  for (const Text& text : texts) {
    // Rendered or not, every glyph is there after one frame.
    VELMARA_FUZZ_CHECK(KxMapGlyphStringIsLoaded(text.glyphs));
    for (const auto& glyph : *text.glyphs) {
      if (!glyph->HasInk()) continue;
      // Rendered at most at the cell's size, whatever was asked.
      VELMARA_FUZZ_CHECK(glyph->GetInfo() && glyph->GetInfo()->fontSize <= kCell);
      VELMARA_FUZZ_CHECK(glyph->GetWidth() == kCell && !glyph->GetCellBitmap());
    }
    VELMARA_FUZZ_CHECK(std::isfinite(KxMapGlyphStringGetWidth(text.glyphs, text.size, 0)));
  }
  std::remove(FontPath().c_str());
  return 0;
}
