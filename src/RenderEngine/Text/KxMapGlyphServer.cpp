#include "RenderEngine/Text/KxMapGlyphServer.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"
#include "RenderEngine/Proxy/KxMapGlyphDataImpl.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphBucket.h"
#include "RenderEngine/Text/KxMapGlyphRequest.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapGlyphServer");

namespace {

constexpr int kDefaultSize = 512;
constexpr int kDefaultPerRow = 16;
// Larger atlases are refused: 4096 x 4096 luminance-alpha texels are 32 MiB.
constexpr int kMaxSize = 4096;
// Smaller cells hold no legible glyph.
constexpr int kMinCell = 8;

int ReadInt(const KxMapConf* conf, const char* key, int fallback) {
  if (!conf) return fallback;
  return KxMapStyleParamsUtil::TruncateToInt(conf->GetParam<double>(key).GetOr(fallback), fallback);
}

bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

KxMapGlyphServer::KxMapGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& glyphProxy,
                                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                   const std::shared_ptr<KxMapConf>& conf)
    : m_glyphProxy(glyphProxy) {
  int size = ReadInt(conf.get(), "hardcodes.text.glyph_bucket_size", kDefaultSize);
  int perRow = ReadInt(conf.get(), "hardcodes.text.glyph_bucket_glyphs_per_row", kDefaultPerRow);
  m_glyphLoadsPerFrame = std::max(1, ReadInt(conf.get(), "hardcodes.text.glyph_loads_per_frame", 3));
  m_fastHalo = conf ? conf->GetParam<bool>("hardcodes.text.enable_fast_halo").GetOr(true) : true;

  if (!IsPowerOfTwo(size) || !IsPowerOfTwo(perRow) || size > kMaxSize || size / perRow < kMinCell) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapGlyphServer: bad parameters: \n"
                                      << "glyph_bucket_size: " << size
                                      << "\t glyph_bucket_glyphs_per_row: " << perRow;
    size = kDefaultSize;
    perRow = kDefaultPerRow;
  }
  if (m_glyphProxy) {
    m_bucket = std::make_shared<KxMapGlyphBucket>(textureLoader, unsigned(size), unsigned(size), unsigned(perRow),
                                                  unsigned(perRow));
  }
}

KxMapGlyphServer::~KxMapGlyphServer() = default;

std::shared_ptr<KxMapGlyph> KxMapGlyphServer::GetGlyph(unsigned int code, const std::string& face,
                                                       eKxMapFontStyle style, unsigned int fontSize,
                                                       unsigned int haloSize) {
  std::vector<std::shared_ptr<KxMapGlyphDataImpl>> requests;
  std::shared_ptr<KxMapGlyph> glyph;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bucket) return nullptr;
    if (auto found = m_bucket->FindGlyph(code, face, style, fontSize)) return found;
    glyph = NewGlyph(code, face, style, fontSize, haloSize, requests);
  }
  Request(requests);
  return glyph;
}

std::shared_ptr<KxMapGlyph> KxMapGlyphServer::NewGlyph(unsigned int code, const std::string& face,
                                                       eKxMapFontStyle style, unsigned int fontSize,
                                                       unsigned int haloSize,
                                                       std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests) {
  std::shared_ptr<KxMapGlyph> glyph = m_bucket->NewGlyph(code, face, style, fontSize);
  if (!glyph) return nullptr;
  KX_LOG(s_topic, LogLevel_Info) << "NewGlyph: "
                                 << "code: " << code << "\t '" << static_cast<char>(code & 0xFF) << "'"
                                 << "\t face: " << face << "\t size: " << fontSize;
  requests.push_back(std::make_shared<KxMapGlyphDataImpl>(glyph, m_bucket, haloSize, m_fastHalo));
  return glyph;
}

void KxMapGlyphServer::Request(const std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests) {
  // Rendered without the server's lock: another thread asking for glyphs
  // meanwhile waits for none of these. A synchronous proxy renders and
  // queues each cell before this returns.
  for (const auto& request : requests) m_glyphProxy->RequestGlyph(request);
}

KxMapGlyphString KxMapGlyphServer::GetGlyphString(const std::basic_string<unsigned int>& text,
                                                  const std::string& face, eKxMapFontStyle style,
                                                  unsigned int fontSize, unsigned int haloSize) {
  auto glyphs = std::make_shared<std::deque<std::shared_ptr<KxMapGlyph>>>();
  if (text.empty()) return glyphs;
  std::vector<std::shared_ptr<KxMapGlyphDataImpl>> requests;
  {
    // All or nothing, under one lock: a text refused part way would leave
    // its first glyphs rendering into cells that no label draws, held by
    // their uploads for frames, while the labels that could use the cells
    // are refused and the count of free cells swings with them. The cells
    // are taken under the lock, the glyphs rendered after it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!TakeCells(text, face, style, fontSize, haloSize, *glyphs, requests)) return nullptr;
  }
  Request(requests);
  return glyphs;
}

bool KxMapGlyphServer::TakeCells(const std::basic_string<unsigned int>& text, const std::string& face,
                                 eKxMapFontStyle style, unsigned int fontSize, unsigned int haloSize,
                                 std::deque<std::shared_ptr<KxMapGlyph>>& out,
                                 std::vector<std::shared_ptr<KxMapGlyphDataImpl>>& requests) {
  auto* glyphs = &out;
  if (!m_bucket) return false;
  std::set<unsigned int> missing;
  for (unsigned int code : text) {
    glyphs->push_back(m_bucket->FindGlyph(code, face, style, fontSize));
    if (!glyphs->back()) missing.insert(code);
  }
  if (missing.empty()) return true;
  // The glyphs found are held by the string now: the cells counted are those
  // the missing ones may take.
  const int freeCells = m_bucket->UnusedSlots();
  if (int(missing.size()) > freeCells) {
    KX_LOG(s_topic, LogLevel_Error) << "KxMapGlyphServer: failed to allocate new glyphs for a text of " << text.size()
                                    << " characters: " << missing.size() << " new, " << freeCells << " cells free";
    return false;
  }
  std::map<unsigned int, std::shared_ptr<KxMapGlyph>> made;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((*glyphs)[i]) continue;
    std::shared_ptr<KxMapGlyph>& glyph = made[text[i]];
    if (!glyph) glyph = NewGlyph(text[i], face, style, fontSize, haloSize, requests);
    // Counted free under the same lock; the atlas has no other caller.
    if (!glyph) return false;
    (*glyphs)[i] = glyph;
  }
  return true;
}

std::shared_ptr<KxMapTexture> KxMapGlyphServer::GetTexture() const {
  return m_bucket ? m_bucket->GetTexture() : nullptr;
}

std::shared_ptr<KxMapTexture> KxMapGlyphServer::GetHaloTexture() const {
  return m_bucket ? m_bucket->GetHaloTexture() : nullptr;
}

int KxMapGlyphServer::UnusedSlots() const { return m_bucket ? m_bucket->UnusedSlots() : 0; }

bool KxMapGlyphServer::CouldHold(const KxMapGlyphRequest& request) const {
  // Serialised with GetGlyphString, which counts the same way.
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bucket && m_bucket->CouldHold(request);
}

void KxMapGlyphServer::ProcessQueue() {
  if (m_bucket) m_bucket->ProcessQueue(m_glyphLoadsPerFrame);
}
