#pragma once
// One OpenGL ES context as the device knows it. A GL name means something
// only in the context that made it: another context may hold an object of
// the same name, and a context that was destroyed took its objects with it.
// So every GL object of the device records its context, and its name is
// deleted only while that context is current on the deleting thread. An
// object dropped anywhere else waits in its context's graveyard for the
// next frame drawn in it; once the context is gone, its names are
// forgotten without a GL call.
//
// A context is known by its EGL handle, and checked by a marker object the
// record makes in it: EGL hands a destroyed context's handle to the next
// context made, and only the marker tells the two apart. A context EGL does
// not know (another window system's) is one record for all such contexts,
// current whenever some GL context is.
#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kx {
namespace Graphics {

class GLESContext {
 public:
  // The kinds of GL object, each with its own delete call.
  enum eObject {
    eObject_Texture,
    eObject_Buffer,
    eObject_Program,
    eObject_Shader,
    eObject_FrameBuffer,
    eObject_RenderBuffer,
    eObject_Count
  };

  // The record of the context current on the calling thread, made (with its
  // marker) the first time that context is seen; empty when no context is
  // current. Finds the contexts destroyed since and forgets their objects.
  static std::shared_ptr<GLESContext> Current();

  GLESContext(const GLESContext&) = delete;
  GLESContext& operator=(const GLESContext&) = delete;
  ~GLESContext();

  // Whether this context is current on the calling thread: its handle is,
  // and its marker is there. A handle without the marker means the context
  // was destroyed and its handle reused: the record is then marked lost.
  bool IsCurrent();
  // The context was destroyed (or the host said so): nothing of it is used
  // or deleted any more.
  bool IsLost() const { return m_lost.load(std::memory_order_acquire); }
  // Forgets the waiting names without a GL call; later releases do nothing.
  void MarkLost();
  // Whether EGL knows the context, so that it can be told from another.
  bool Identified() const { return m_handle != nullptr; }

  // A GL object of this context is no longer used, on any thread: deleted
  // at once while the context is current here, else kept for its next
  // frame, or forgotten once it is gone. Name 0 is nothing.
  void Release(eObject kind, GLuint name);
  // With the context current: deletes the names waiting for it. Nothing
  // otherwise.
  void DeleteWaiting();
  // Names waiting for a frame in the context.
  size_t WaitingCount() const;

 private:
  GLESContext(void* display, void* handle);
  // Makes the marker in the current context.
  void MakeMarker();
  // Whether the current context holds this record's marker.
  bool HoldsMarker() const;
  // Whether EGL still knows the handle on its display.
  bool HandleValid() const;
  static void Delete(eObject kind, GLuint name);

  void* const m_display;  // EGLDisplay; null when not identified
  void* const m_handle;   // EGLContext; null when not identified
  GLuint m_marker = 0;
  std::string m_markerText;
  std::atomic<bool> m_lost{false};
  mutable std::mutex m_mutex;
  std::vector<GLuint> m_waiting[eObject_Count];
};

}  // namespace Graphics
}  // namespace Kx
