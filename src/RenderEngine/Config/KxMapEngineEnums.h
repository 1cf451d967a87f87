#pragma once
// The engine interface's enumerations: client events, the typed view
// parameters (one configuration key each), raster types, touch events,
// interaction, gesture and rendering modes, orientations, route highlight
// methods and terrain grid resolutions. IKxMapEngine derives from it, so a
// host names them as IKxMapEngine::eParameterBool and so on; the
// configuration, which maps them to its keys and names, reads them here
// without the engine's interface.
#include <cstdint>

struct KxMapEngineEnums {
  // Client events of Notify.
  enum eEvent : int32_t {
    eEvent_ReloadRoutes = 0,
    eEvent_ReloadTraffic = 1,
    eEvent_Unused2 = 2,
    eEvent_Unhandled3 = 3,
    eEvent_Unhandled4 = 4,
    eEvent_Unhandled5 = 5,
    eEvent_Unhandled6 = 6,
    eEvent_Unhandled7 = 7,
    eEvent_ReloadAnnotations = 8,
    eEvent_ClearBreadcrumbs = 9,
    eEvent_RecoverGlyphs = 10,
    eEvent_Unused11 = 11,
    eEvent_Reset = 12,
    eEvent_ResetAndReloadAnnotations = 13,
  };

  // Typed bool view parameters, one configuration key each.
  enum eParameterBool : int32_t {
    eParameterBool_ShowCar = 0,
    eParameterBool_ShowAdi = 1,
    eParameterBool_ShowRoute = 2,
    eParameterBool_ShowMapScale = 3,
    eParameterBool_EnglishUnits = 4,
    eParameterBool_ShowRegions = 5,
    eParameterBool_ShowRoads = 6,
    eParameterBool_Show2DAnnotations = 7,
    eParameterBool_Show3DAnnotations = 8,
    eParameterBool_ShowModelAnnotations = 9,
    eParameterBool_Show2DText = 10,
    eParameterBool_ShowDebugGrid = 11,
    eParameterBool_ShowTrafficHighlight = 12,
    eParameterBool_ShowTrafficIncidents = 13,
    eParameterBool_ShowBreadcrumbs = 14,
    eParameterBool_Show3DText = 15,
    eParameterBool_ShowLandmarks = 16,
    eParameterBool_RecordBreadcrumbs = 17,
    eParameterBool_ShowSky = 18,
    eParameterBool_ShowScreenAnnotations = 19,
    eParameterBool_DisableVehicleSmoothing = 20,
    eParameterBool_ShowDebugInfo = 21,
    eParameterBool_DangerConeEnabled = 22,
    eParameterBool_RangeRingsEnabled = 23,
    eParameterBool_LowDetail = 24,
    eParameterBool_DriveRightSide = 25,
    eParameterBool_ShowBillboardLabelAnnotations = 26,
    eParameterBool_ShowStatsGraph = 27,
    eParameterBool_Count = 28,
  };

  // Typed double view parameters, one configuration key each.
  enum eParameterDouble : int32_t {
    eParameterDouble_VehicleModelScale = 0,
    eParameterDouble_AdiLatitude = 1,
    eParameterDouble_AdiLongitude = 2,
    eParameterDouble_VerticalOffset = 3,
    eParameterDouble_LodBias = 4,
    eParameterDouble_Declination2D = 5,
    eParameterDouble_Declination3D = 6,
    eParameterDouble_HorizontalOffset = 7,
    eParameterDouble_AnnotationScale2D = 8,
    eParameterDouble_AnnotationScale3D = 9,
    eParameterDouble_DangerConeAngle = 10,
    eParameterDouble_DangerConeRadius = 11,
    eParameterDouble_EyeDistance = 12,
    eParameterDouble_OverlayAlpha = 13,
    eParameterDouble_Count = 14,
  };

  enum eParameterString : int32_t {
    eParameterString_LabelRejectionList = 0,
  };

  enum eParameterBinary : int32_t {
    eParameterBinary_BreadcrumbData = 0,
  };

  // A view's raster type.
  enum eRasterEnable : int32_t {
    eRasterEnable_Aerial = 0,
    eRasterEnable_AerialWithLabels = 1,
    eRasterEnable_Road = 2,
    eRasterEnable_TerrainAerial = 3,
    eRasterEnable_TerrainAerialWithLabels = 4,
    eRasterEnable_TerrainRasterRoad = 5,
    eRasterEnable_HeightmapAsRaster = 6,
    eRasterEnable_None = 7,
  };

  enum eTouchEvent : int32_t {
    eTouchEvent_Begin = 0,
    eTouchEvent_Move = 1,
    eTouchEvent_End = 2,
    // The whole gesture taken back by the system (Android's ACTION_CANCEL):
    // every finger and pair is off the map, which stays where they left it
    // and does not glide.
    eTouchEvent_Cancel = 3,
  };

  enum eInteractionMode : int32_t {
    eInteractionMode_Invalid = -1,
    eInteractionMode_None = 0,
    eInteractionMode_PanAndZoom = 1,
    eInteractionMode_FollowVehicle = 2,
    eInteractionMode_RotateAroundPt = 3,
    eInteractionMode_FreeLook = 4,
  };

  // A bit set of the two-finger gestures; 0 is automatic.
  enum eMultiTouchMode : int32_t {
    eMultiTouchMode_Auto = 0,
    eMultiTouchMode_Zoom = 1,
    eMultiTouchMode_Pan = 2,
    eMultiTouchMode_Rotate = 4,
    eMultiTouchMode_Tilt = 8,
  };

  enum eRenderingMode : int32_t {
    eRenderingMode_Invalid = -1,
    eRenderingMode_3D = 0,
    eRenderingMode_3DNorthUp = 1,
    eRenderingMode_3DHeadingUp = 2,
    eRenderingMode_2D = 3,
    eRenderingMode_2DNorthUp = 4,
    eRenderingMode_2DHeadingUp = 5,
  };

  enum eOrientation : int32_t {
    eOrientation_Invalid = -1,
    eOrientation_PortraitBottom = 0,
    eOrientation_PortraitTop = 1,
    eOrientation_LandscapeLeft = 2,
    eOrientation_LandscapeRight = 3,
  };

  // 1 highlights against a blended full background; any other value, the route only.
  enum eHighlightMethod : int32_t {
    eHighlightMethod_RouteOnly = 0,
    eHighlightMethod_FullBackground = 1,
  };

  // 1, 2, 3 select that heightmap grid resolution; any other value selects 0.
  enum eTerrainGridResolution : int32_t {
    eTerrainGridResolution_0 = 0,
    eTerrainGridResolution_1 = 1,
    eTerrainGridResolution_2 = 2,
    eTerrainGridResolution_3 = 3,
  };
};
