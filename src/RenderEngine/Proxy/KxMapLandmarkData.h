#pragma once
// The request through which a landmark source fills one tile's 3D landmarks.
// For each landmark block the tile names, the source locks the request, asks
// whether the block's set is already built, and when not writes a new set of
// buildings (each a model with its vertices and texture); it then completes
// the request and unlocks it. A request is completed once per block.
#include <cstdint>
#include <string>

#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Proxy/KxMapTileDataRequest.h"

class KxMapLandmarkData : public KxMapTileDataRequest {
 public:
  // Makes the block's set current when it is already built.
  virtual bool IsLandmarksExist(long long id) = 0;
  // Starts an empty set for the block.
  virtual void NewLandmarks(long long id) = 0;
  // Starts a building at a geographic position (height in metres); an empty
  // style is the default landmark style.
  virtual void NewModel(const std::string& name, double lat, double lon, double height,
                        const std::string& style) = 0;
  // A vertex of the current building, in metres about its position.
  virtual void AddVertex(float x, float y, float z, float s, float t) = 0;
  virtual void AddVertex(float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
                         unsigned char a) = 0;
  // The current building's texture: encoded image bytes, raw RGBA pixels, or
  // a URL to load it from.
  virtual void AddTexture(KxByteArray& bytes, unsigned int length) = 0;
  virtual void AddTexture(KxByteArray& pixels, int width, int height) = 0;
  virtual void AddTexture(const std::string& url) = 0;
  // Landmark block reference number index of the tile; false past the end.
  virtual bool GetLandmarkRef(int index, int& ref1, int& ref2, int& ref3) = 0;
  // Bracket the filling and the completion of one block.
  virtual void MutexLock() = 0;
  virtual void MutexUnlock() = 0;
};
