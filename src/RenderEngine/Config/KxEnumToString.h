#pragma once
// Display names and configuration keys of the engine interface's enumerations.
// Every text is a constant with static lifetime; a value without a row gives
// its table's fallback text, which is never a configuration key.
#include "RenderEngine/Engine/KxTileDataTypes.h"
#include "RenderEngine/IKxMapEngine.h"

class KxEnumToString {
 public:
  static const char* toString(IKxMapEngine::eRasterEnable value);
  static const char* toString(eTileDataType value);
  static const char* toString(IKxMapEngine::eOrientation value);
  static const char* toString(IKxMapEngine::eRenderingMode value);
  static const char* toString(IKxMapEngine::eInteractionMode value);
  static const char* toString(IKxMapEngine::eParameterBool value);
  static const char* toString(IKxMapEngine::eParameterDouble value);
  static const char* toString(IKxMapEngine::eParameterString value);
  static const char* toString(IKxMapEngine::eParameterBinary value);
  static const char* toString(IKxMapEngine::eEvent value);
  static const char* toString(IKxMapEngine::eTouchEvent value);

  static const char* toJSONLocation(IKxMapEngine::eRasterEnable value);
  static const char* toJSONLocation(IKxMapEngine::eParameterBool value);
  static const char* toJSONLocation(IKxMapEngine::eParameterDouble value);
  static const char* toJSONLocation(IKxMapEngine::eParameterString value);
  static const char* toJSONLocation(IKxMapEngine::eParameterBinary value);
};
