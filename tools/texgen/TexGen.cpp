// texgen <folder>          draws every texture into the folder
// texgen --check <folder>  fails unless the folder holds exactly those pictures
//
// To add a texture, write its painter (Textures.h) and list it below.
#include <cstring>
#include <iostream>
#include <string>

#include "Textures.h"

namespace {

// One output name and the painter that fills it. The painter takes no arguments, so pictures that
// need one, like the category icons, stay out of this table and get their own loop in main.
struct Texture {
  const char* file;
  TexImage (*paint)();
};

// Names may share a painter, which then runs once for each name: the _kph and _mph boards of a
// colour hold the same pixels, and so do the three files of each shield class.
const Texture kTextures[] = {
    {"moon.png", PaintMoonAtlas},
    {"RoadTexture.png", PaintRoadTexture},
    {"TrafficTexture.png", PaintTrafficTexture},
    {"RailRoadTexture.png", PaintRailRoadTexture},
    {"traffic_red.png", PaintTrafficRed},
    {"traffic_yellow.png", PaintTrafficYellow},
    {"PolygonTexture.png", PaintPolygonTexture},
    {"MapBar.png", PaintMapBar},
    {"MapBarHalo.png", PaintMapBarHalo},
    {"radius.png", PaintRadiusTexture},
    {"TurnArrowHead.png", PaintTurnArrowHead},
    {"arrow.png", PaintArrow},
    {"DenoteLineTexture.png", PaintDenoteLine},
    {"poi.png", PaintPoi},
    {"dot.png", PaintDot},
    {"exit.png", PaintExitSign},
    {"DEFSIGN.png", PaintDefaultSign},
    {"traffic_accident.png", PaintTrafficAccident},
    {"traffic_construction.png", PaintTrafficConstruction},
    {"traffic_congestion.png", PaintTrafficCongestion},
    {"traffic_police.png", PaintTrafficPolice},
    {"traffic_cam.png", PaintTrafficCamera},
    {"traffic1.png", PaintTrafficMinor},
    {"traffic2.png", PaintTrafficMajor},
    {"traffic3.png", PaintTrafficCritical},
    {"speed_icon_billboard_grey.png", PaintSpeedGrey},
    {"speed_icon_billboard_grey_kph.png", PaintSpeedGreyUnit},
    {"speed_icon_billboard_grey_mph.png", PaintSpeedGreyUnit},
    {"speed_icon_billboard_red.png", PaintSpeedRed},
    {"speed_icon_billboard_red_kph.png", PaintSpeedRedUnit},
    {"speed_icon_billboard_red_mph.png", PaintSpeedRedUnit},
    {"speed_icon_billboard_yellow.png", PaintSpeedYellow},
    {"speed_icon_billboard_yellow_kph.png", PaintSpeedYellowUnit},
    {"speed_icon_billboard_yellow_mph.png", PaintSpeedYellowUnit},
    {"group.png", PaintGroupIcon},
    {"breadcrumb.png", PaintBreadcrumbTexture},
    {"USA_1.png", PaintShieldA},
    {"USA_2.png", PaintShieldA},
    {"USA_3.png", PaintShieldA},
    {"USB_1.png", PaintShieldB},
    {"USB_2.png", PaintShieldB},
    {"USB_3.png", PaintShieldB},
    {"USC_1.png", PaintShieldC},
    {"USC_2.png", PaintShieldC},
    {"USC_3.png", PaintShieldC},
};

// The point-of-interest categories with icons of their own ("poi_<code>.png")
// in the built-in view document.
const int kPoiCategories[] = {7310, 7311, 7313, 7314, 7315, 7317, 7318, 7321, 7322, 7324, 7328, 7339,
                              7352, 7356, 7369, 7372, 7373, 7374, 7375, 7376, 7377, 7380, 7383, 7385,
                              7395, 9101, 9107, 9110, 9112, 9139, 9352, 9357, 9362, 9364, 9377, 9382,
                              9383, 9387, 9525, 9591, 9904, 9906, 9910, 9918, 9919, 9942};

}  // namespace

// Exits with 0 when every picture was written or matched, 1 when at least one failed, and 2 on
// wrong arguments, before anything is painted.
int main(int argc, char** argv) {
  // argc counts the program name, so checking takes exactly three; "texgen --force out" leaves
  // this false and ends in the usage text.
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::cerr << "usage: texgen [--check] <folder>\n";
    return 2;
  }
  // The last argument is the folder in both forms: argv[1] when drawing, argv[2] when checking.
  const std::string folder = argv[argc - 1];
  int failures = 0;
  // Writing and checking both go through here, so they cover the same names and pixels. A failure
  // is counted and the run goes on, so one run reports every file that failed.
  auto draw = [&](const std::string& file, const TexImage& image) {
    const std::string path = folder + "/" + file;
    if (check ? image.MatchesPng(path) : image.WritePng(path)) return;
    std::cerr << "texgen: " << path
              << (check ? " differs from what texgen draws (run the textures target)\n"
                        : ": cannot write\n");
    ++failures;
  };
  for (const Texture& texture : kTextures) draw(texture.file, texture.paint());
  // Code 7310 goes to poi_7310.png. The code also sets the disc's hue, so changing it changes the
  // picture as well as the name.
  for (const int code : kPoiCategories) draw("poi_" + std::to_string(code) + ".png", PaintPoiCategory(code));
  return failures == 0 ? 0 : 1;
}
