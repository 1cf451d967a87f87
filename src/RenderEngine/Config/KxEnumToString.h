#pragma once
// Display names and configuration keys of the engine interface's enumerations.
// Every text is a constant with static lifetime; a value without a row gives
// its table's fallback text, which is never a configuration key.
#include "RenderEngine/Config/KxMapEngineEnums.h"
#include "RenderEngine/Config/KxTileDataType.h"

class KxEnumToString {
 public:
  static const char* toString(KxMapEngineEnums::eRasterEnable value);
  static const char* toString(eTileDataType value);
  static const char* toString(KxMapEngineEnums::eOrientation value);
  static const char* toString(KxMapEngineEnums::eRenderingMode value);
  static const char* toString(KxMapEngineEnums::eInteractionMode value);
  static const char* toString(KxMapEngineEnums::eParameterBool value);
  static const char* toString(KxMapEngineEnums::eParameterDouble value);
  static const char* toString(KxMapEngineEnums::eParameterString value);
  static const char* toString(KxMapEngineEnums::eParameterBinary value);
  static const char* toString(KxMapEngineEnums::eEvent value);
  static const char* toString(KxMapEngineEnums::eTouchEvent value);

  static const char* toJSONLocation(KxMapEngineEnums::eRasterEnable value);
  static const char* toJSONLocation(KxMapEngineEnums::eParameterBool value);
  static const char* toJSONLocation(KxMapEngineEnums::eParameterDouble value);
  static const char* toJSONLocation(KxMapEngineEnums::eParameterString value);
  static const char* toJSONLocation(KxMapEngineEnums::eParameterBinary value);
};
