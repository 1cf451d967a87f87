#pragma once
// Renders single characters for the glyph atlas from the device's font
// files with FreeType. A face name and style become a file name ("Arial"
// in bold is "Arial-Bold"), looked for through a list of path templates:
//
//   ./Droid/DRD01-70-02-05-OTF/%s.otf
//   ./fonts/Droid/DRD01-70-02-05-OTF/%s.otf
//   ./%s.ttf
//   ./fonts/%s.ttf
//   /system/fonts/%s.ttf
//   /system/fonts/DroidSans.ttf          (the fallback for every face)
//
// A face that loads stays open for the proxy's lifetime; one that does not
// is searched for again on every request, and a template is tried only when
// its path names a file. Requests complete on the caller's thread before
// RequestGlyph returns, one glyph at a time; failures are logged, a face
// found nowhere once, with the paths it was looked for at.
//
// Each thread renders with a FreeType library and faces of its own, made at
// its first request: a thread that asks for a glyph (the host's, drawing a
// group icon's count) never waits while another renders one. The proxy's
// mutex guards only the lists of libraries, templates and faces said
// missing.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Proxy/IKxMapGlyphProxy.h"

class KxFreeTypeFaceData;
class KxFreeTypeGlyphProxyImpl;

class KxFreeTypeGlyphProxy : public IKxMapGlyphProxy {
 public:
  KxFreeTypeGlyphProxy();
  ~KxFreeTypeGlyphProxy() override;
  KxFreeTypeGlyphProxy(const KxFreeTypeGlyphProxy&) = delete;
  KxFreeTypeGlyphProxy& operator=(const KxFreeTypeGlyphProxy&) = delete;

  // Renders the request's character, stores the glyph in it and completes
  // it, on the calling thread: Complete, or Fail when no font file loads for
  // the face or the character cannot be rendered. The completion runs
  // without the proxy's mutex.
  void RequestGlyph(const std::shared_ptr<KxMapGlyphData>& request) override;
  // Nothing to do: requests are complete before RequestGlyph returns.
  void CancelRequest(const std::shared_ptr<KxMapGlyphData>& request) override;

  // Puts a path template in front of those tried so far: a printf format
  // with at most one conversion, a "%s" for the full face name.
  void FontPath(const char* pathTemplate);
  // The same for the fonts of a folder, "<folder>/<full face name>.ttf"; the
  // folder's name is taken as it stands.
  void FontFolder(const std::string& folder);
  // Has no effect: faces are found through the path templates.
  void LoadFont(const std::string& face, const std::string& path);

  // The face name with the style's suffix: "-" and "Bold", "Italic" or
  // "BoldItalic" for a style other than regular.
  static std::string FullFaceName(const std::string& face, eKxMapFontStyle style);

 private:
  // One thread's library and the faces it opened.
  struct Renderer {
    std::shared_ptr<KxFreeTypeGlyphProxyImpl> freeType;
    // Declared after the library holder, so every face is done before it.
    std::map<std::string, std::shared_ptr<KxFreeTypeFaceData>> faces;
  };
  // The calling thread's renderer, made at its first call.
  Renderer& RendererOfThisThread();
  // The renderer's face of that full name, else the first face a template
  // gives; null when none loads, with the paths tried in `tried`.
  std::shared_ptr<KxFreeTypeFaceData> FindFace(Renderer& renderer, const std::string& fullFaceName,
                                               std::vector<std::string>& tried);

  std::deque<std::string> m_pathTemplates;
  std::map<std::thread::id, std::unique_ptr<Renderer>> m_renderers;
  // Full face names found nowhere and said so.
  std::set<std::string> m_missing;
  std::mutex m_mutex;
};
