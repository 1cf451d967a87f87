#pragma once
// The fonts a run of the engine reads. The glyph source looks for a face's
// file in folders relative to the working directory (among them "./fonts/")
// and in the device's font folder; this machine has no device fonts, so a
// run works in a folder whose fonts/ links the faces of the built-in styles
// to Debian's fonts (cmake/LabelFonts.cmake, the links the install puts in
// the resource folder's fonts/):
//
//   Arial.ttf         DejaVu Sans
//   Arial-Bold.ttf    DejaVu Sans Bold
//   DroidSansPro.ttf  Noto Sans Regular
//
//   std::string error;
//   if (!Kx::Tools::MakeFontFolder(workFolder, &error)) ...;
//   chdir(workFolder);   // the working directory belongs to the whole process
#include <string>
#include <vector>

namespace Kx {
namespace Tools {

struct FontLink {
  // The file name the glyph source looks for.
  std::string face;
  // The Debian font it stands for.
  std::string target;
};

// The links MakeFontFolder makes, in the order above.
const std::vector<FontLink>& BuiltInFontLinks();

// Makes `folder`/fonts/ (and `folder` when missing) holding a symbolic link
// for each built-in face; links already there are replaced. False, with the
// reason in `error` when given, when a target font is missing or a link
// cannot be made.
bool MakeFontFolder(const std::string& folder, std::string* error = nullptr);

}  // namespace Tools
}  // namespace Kx
