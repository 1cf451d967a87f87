// texgen <folder>          draws every texture into the folder
// texgen --check <folder>  fails unless the folder holds exactly those pictures
//
// To add a texture, write its painter (Textures.h) and list it below.
#include <cstring>
#include <iostream>
#include <string>

#include "Textures.h"

namespace {

struct Texture {
  const char* file;
  TexImage (*paint)();
};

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
};

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::cerr << "usage: texgen [--check] <folder>\n";
    return 2;
  }
  const std::string folder = argv[argc - 1];
  int failures = 0;
  for (const Texture& texture : kTextures) {
    const std::string path = folder + "/" + texture.file;
    const TexImage image = texture.paint();
    if (check ? image.MatchesPng(path) : image.WritePng(path)) continue;
    std::cerr << "texgen: " << path
              << (check ? " differs from what texgen draws (run the textures target)\n"
                        : ": cannot write\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}
