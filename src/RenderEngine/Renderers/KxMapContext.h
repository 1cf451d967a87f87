#pragma once
// What every layer pass of one frame receives: the view's master camera of
// the frame, the view's canvas and the view's zoom level.
class KxMapCamera;
class KxMapCanvas;

struct KxMapContext {
  KxMapContext(const KxMapCamera& camera, KxMapCanvas& canvas, unsigned zoomLevel)
      : m_camera(camera), m_canvas(canvas), m_zoomLevel(zoomLevel) {}

  const KxMapCamera& m_camera;
  KxMapCanvas& m_canvas;
  unsigned m_zoomLevel;
};
