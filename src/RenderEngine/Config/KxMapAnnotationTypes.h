#pragma once
// The small value types of annotations, icons and labels that the style
// parameters, the engine interface, the cull system and the overlays share.
#include <cstdint>

// The annotation layer. -1 is no layer; 0 to 126 are the layers the host can
// fill, enable, disable and clear. Hosts pass layers as plain ints, so any
// 32-bit value can arrive and setters check the range.
enum eKxMapLayer : int32_t {
  eKxMapLayer_NoLayer = -1,
  eKxMapLayer_PointsOfInterest = 0,  // icons decoded from vector tiles
  // 2, 3 and 4 carry traffic speed and traffic incident icons.
  eKxMapLayer_Vehicle = 6,  // 3-D and screen annotations on it follow the vehicle
  eKxMapLayer_Max = 127,    // one past the last layer; not itself a layer
};

// How an annotation's icon is oriented and drawn. Values from 7 up are not
// drawn; the type is host data, so it is stored as given.
enum eKxMapAnnotationType : int32_t {
  eKxMapAnnotationType_Fixed = 0,  // the fixed rotation matrix, or a built-in orientation
  eKxMapAnnotationType_Billboard = 1,
  eKxMapAnnotationType_Sprite = 2,
  eKxMapAnnotationType_Splatted = 3,
  eKxMapAnnotationType_2D = 4,  // placed in screen pixels
  eKxMapAnnotationType_ScreenIcon = 5,
  eKxMapAnnotationType_ScreenText = 6,
};

// How an annotation appears and disappears.
enum eAnnotationTransitionType : int32_t {
  eAnnotationTransitionType_Resizing = 0,
  eAnnotationTransitionType_Fading = 1,
  eAnnotationTransitionType_Dropping = 2,
};

// Which maps show an annotation: ".show_in_map" texts "2d", "3d", "2d_and_3d".
enum eKxMapProjectionStyle : int32_t {
  eKxMapProjectionStyle_2D = 0,
  eKxMapProjectionStyle_3D = 1,
  eKxMapProjectionStyle_2DAnd3D = 2,
};

// Flags of an annotation's font face style.
enum eKxMapFontStyle : int32_t {
  eKxMapFontStyle_Regular = 0,
  eKxMapFontStyle_Bold = 1,
  eKxMapFontStyle_Italic = 2,
  eKxMapFontStyle_BoldItalic = 3,
};
