/*
 * Splits the build's font list into face and target pairs once, then makes a symbolic link for
 * each in a fonts/ folder, stopping at the first failure and leaving the links made so far.
 */
#include "support/FontFolder.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace Kx {
namespace Tools {

namespace fs = std::filesystem;

const std::vector<FontLink>& BuiltInFontLinks() {
  // cmake/LabelFonts.cmake, which the install links into the resource folder.
  static const std::vector<FontLink> links = [] {
    std::vector<FontLink> parsed;
    std::string entry;
    std::istringstream list(VELMARA_LABEL_FONTS);
    while (std::getline(list, entry, ',')) {
      // "Arial.ttf=/f/a.ttf" splits at 9 into "Arial.ttf" and "/f/a.ttf"; without a '=', npos + 1
      // wraps to 0 and both halves are the whole entry.
      const size_t equals = entry.find('=');
      parsed.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
    return parsed;
  }();
  return links;
}

bool MakeFontFolder(const std::string& folder, std::string* error) {
  auto fail = [error](const std::string& reason) {
    if (error) *error = reason;
    return false;
  };
  const fs::path fonts = fs::path(folder) / "fonts";
  std::error_code ec;
  fs::create_directories(fonts, ec);
  if (ec) return fail("cannot make " + fonts.string() + ": " + ec.message());
  for (const FontLink& link : BuiltInFontLinks()) {
    if (!fs::is_regular_file(link.target, ec)) return fail("missing font " + link.target);
    const fs::path path = fonts / link.face;
    // create_symlink fails on an existing path, so an old link goes first; the next call
    // overwrites ec, so a failed removal shows only if linking then fails.
    fs::remove(path, ec);
    fs::create_symlink(link.target, path, ec);
    if (ec) return fail("cannot link " + path.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
