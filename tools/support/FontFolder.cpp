#include "support/FontFolder.h"

#include <filesystem>
#include <system_error>

namespace Kx {
namespace Tools {

namespace fs = std::filesystem;

const std::vector<FontLink>& BuiltInFontLinks() {
  static const std::vector<FontLink> links = {
      {"Arial.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"Arial-Bold.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
      {"DroidSansPro.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
  };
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
    fs::remove(path, ec);
    fs::create_symlink(link.target, path, ec);
    if (ec) return fail("cannot link " + path.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
