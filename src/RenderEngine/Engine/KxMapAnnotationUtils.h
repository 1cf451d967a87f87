#pragma once
// The engine's registry of annotation and canvas-model handles, shared with
// every view: one counter, first handle 1, and the objects behind the handles.
class KxMapAnnotationUtils {
 public:
  KxMapAnnotationUtils() = default;
  KxMapAnnotationUtils(const KxMapAnnotationUtils&) = delete;
  KxMapAnnotationUtils& operator=(const KxMapAnnotationUtils&) = delete;
};
