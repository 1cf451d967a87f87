/*
 * Counts live GL objects by probing names, so that a test can compare the totals before and after
 * some work. One template does the probing for each kind, given functions that make, delete and
 * recognise a name. The result compares field by field and prints as a short list, which lets a
 * failed expectation show both counts.
 */
#include "support/GlObjectCount.h"

#include <GLES2/gl2.h>

#include <sstream>

namespace Kx {
namespace Test {

namespace {

// Counts the names below a new one that `is` says are objects.
template <typename Gen, typename Delete, typename Is>
unsigned Count(Gen gen, Delete del, Is is) {
  // The new name serves as the upper bound and is not counted itself. If it is 6, names 1 to 5 are
  // asked, and with name 2 deleted the result is 4. If none could be made it stays 0, so the loop
  // does not run and nothing is deleted.
  GLuint next = 0;
  gen(&next);
  unsigned live = 0;
  for (GLuint name = 1; name < next; ++name) live += is(name) == GL_TRUE ? 1 : 0;
  if (next != 0) del(next);
  return live;
}

}  // namespace

bool GlObjectCount::operator==(const GlObjectCount& other) const {
  return textures == other.textures && buffers == other.buffers && programs == other.programs &&
         shaders == other.shaders && frameBuffers == other.frameBuffers && renderBuffers == other.renderBuffers;
}

std::string GlObjectCount::Text() const {
  std::ostringstream text;
  text << "[" << textures << ", " << buffers << ", " << programs << ", " << shaders << ", " << frameBuffers << ", "
       << renderBuffers << "]";
  return text.str();
}

std::ostream& operator<<(std::ostream& out, const GlObjectCount& count) { return out << count.Text(); }

GlObjectCount CountGlObjects() {
  GlObjectCount count;
  // Without a current context GL returns null here, and the zeroed counts go back before any name
  // is made.
  if (glGetString(GL_VERSION) == nullptr) return count;
  // glIsTexture and glIsBuffer answer true for names bound once; the
  // device binds every object it makes.
  count.textures = Count([](GLuint* n) { glGenTextures(1, n); }, [](GLuint n) { glDeleteTextures(1, &n); },
                         glIsTexture);
  count.buffers =
      Count([](GLuint* n) { glGenBuffers(1, n); }, [](GLuint n) { glDeleteBuffers(1, &n); }, glIsBuffer);
  count.frameBuffers = Count([](GLuint* n) { glGenFramebuffers(1, n); },
                             [](GLuint n) { glDeleteFramebuffers(1, &n); }, glIsFramebuffer);
  count.renderBuffers = Count([](GLuint* n) { glGenRenderbuffers(1, n); },
                              [](GLuint n) { glDeleteRenderbuffers(1, &n); }, glIsRenderbuffer);
  // Programs and shaders share their names.
  const auto shader = [](GLuint* n) { *n = glCreateShader(GL_VERTEX_SHADER); };
  // One temporary shader bounds the search for both kinds; the two tests then tell programs and
  // shaders apart within the same range.
  const auto dropShader = [](GLuint n) { glDeleteShader(n); };
  count.programs = Count(shader, dropShader, glIsProgram);
  count.shaders = Count(shader, dropShader, glIsShader);
  return count;
}

}  // namespace Test
}  // namespace Kx
