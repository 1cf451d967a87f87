#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "GenericProxy/Fonts/KxFreeTypeFaceData.h"
#include "GenericProxy/Fonts/KxFreeTypeGlyphProxyImpl.h"
#include "RenderEngine/Proxy/KxMapGlyphData.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxFreeTypeGlyphProxy");

namespace {

// True for a template with no conversion other than one "%s" ("%%" aside).
[[maybe_unused]] bool IsPathTemplate(const char* pathTemplate) {
  int conversions = 0;
  for (const char* p = pathTemplate; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (*p != 's' || ++conversions > 1) return false;
  }
  return true;
}

// Face names come from the host's style documents and are formatted into
// paths: one that could leave the templates' folders, or cut the path
// short, names no font.
bool IsSafeFaceName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name != "..";
}

// The template's path for the face, formatted into template length + 256
// bytes: an overlong name is cut. A template longer than any path gives none.
std::string FontFilePath(const std::string& pathTemplate, const std::string& face) {
  if (pathTemplate.size() > PATH_MAX) return std::string();
  std::vector<char> path(pathTemplate.size() + 256);
  std::snprintf(path.data(), pathTemplate.size() + 255, pathTemplate.c_str(), face.c_str());
  return path.data();
}

}  // namespace

KxFreeTypeGlyphProxy::KxFreeTypeGlyphProxy() {
  // Each template goes in front, so the last registered is tried first.
  FontPath("/system/fonts/DroidSans.ttf");
  FontPath("/system/fonts/%s.ttf");
  FontPath("./fonts/%s.ttf");
  FontPath("./%s.ttf");
  FontPath("./fonts/Droid/DRD01-70-02-05-OTF/%s.otf");
  FontPath("./Droid/DRD01-70-02-05-OTF/%s.otf");
}

KxFreeTypeGlyphProxy::~KxFreeTypeGlyphProxy() = default;

void KxFreeTypeGlyphProxy::FontPath(const char* pathTemplate) {
  assert(IsPathTemplate(pathTemplate));
  std::lock_guard<std::mutex> lock(m_mutex);
  m_pathTemplates.push_front(pathTemplate);
}

void KxFreeTypeGlyphProxy::FontFolder(const std::string& folder) {
  // A template is a printf format: the folder's own '%' stays a character.
  std::string pathTemplate;
  for (char c : folder) {
    pathTemplate += c;
    if (c == '%') pathTemplate += '%';
  }
  FontPath((pathTemplate + "/%s.ttf").c_str());
}

void KxFreeTypeGlyphProxy::LoadFont(const std::string&, const std::string&) {}

void KxFreeTypeGlyphProxy::CancelRequest(const std::shared_ptr<KxMapGlyphData>&) {}

std::string KxFreeTypeGlyphProxy::FullFaceName(const std::string& face, eKxMapFontStyle style) {
  if (style == eKxMapFontStyle_Regular) return face;
  std::string name = face + "-";
  if (style & eKxMapFontStyle_Bold) name += "Bold";
  if (style & eKxMapFontStyle_Italic) name += "Italic";
  return name;
}

KxFreeTypeGlyphProxy::Renderer& KxFreeTypeGlyphProxy::RendererOfThisThread() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::unique_ptr<Renderer>& renderer = m_renderers[std::this_thread::get_id()];
  if (!renderer) {
    renderer = std::make_unique<Renderer>();
    renderer->freeType = std::make_shared<KxFreeTypeGlyphProxyImpl>();
  }
  return *renderer;
}

void KxFreeTypeGlyphProxy::RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) {
  Renderer& renderer = RendererOfThisThread();
  const std::string fullName = FullFaceName(request->GetFontFace(), request->GetFontFaceStyle());
  std::vector<std::string> tried;
  const std::shared_ptr<KxFreeTypeFaceData> face = FindFace(renderer, fullName, tried);
  if (!face) {
    // Said once: every glyph of the face asks again.
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      first = m_missing.insert(fullName).second;
    }
    if (first) {
      std::string paths;
      for (const std::string& path : tried) paths += (paths.empty() ? " at " : ", ") + path;
      KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeGlyphProxy::RequestGlyph(\"" << fullName << "\"): not found"
                                        << paths;
    }
    request->SetRequestResult(eKxMapRequestResult_Fail);
    return;
  }
  if (!renderer.freeType->Render(*face, *request) || !renderer.freeType->Deliver(*face, *request)) {
    KX_LOG(s_topic, LogLevel_Warning) << "KxFreeTypeGlyphProxy::RequestGlyph(\"" << fullName
                                      << "\"): failed to render character code: " << request->GetCode();
    request->SetRequestResult(eKxMapRequestResult_Fail);
    return;
  }
  request->SetRequestResult(eKxMapRequestResult_Complete);
}

std::shared_ptr<KxFreeTypeFaceData> KxFreeTypeGlyphProxy::FindFace(Renderer& renderer,
                                                                   const std::string& fullFaceName,
                                                                   std::vector<std::string>& tried) {
  const auto cached = renderer.faces.find(fullFaceName);
  if (cached != renderer.faces.end()) return cached->second;
  if (!IsSafeFaceName(fullFaceName)) return nullptr;
  std::deque<std::string> templates;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    templates = m_pathTemplates;
  }
  for (const std::string& pathTemplate : templates) {
    const std::string& path = tried.emplace_back(FontFilePath(pathTemplate, fullFaceName));
    // Most candidates name no file at all; only one that is there is opened,
    // and says why when it gives no face.
    std::error_code error;
    if (!std::filesystem::exists(path, error)) continue;
    auto face = std::make_shared<KxFreeTypeFaceData>(path, renderer.freeType->GetLibrary());
    if (face->GetFace()) {
      renderer.faces.emplace(fullFaceName, face);
      return face;
    }
  }
  return nullptr;
}
