// Textures and samplers of the OpenGL ES device: creation from uncompressed
// or compressed level data, sub-rectangle updates and the colour-format
// table with its discovery of compressed formats.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdint>

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/GLESSamplerState.h"
#include "RenderInterface/GLES/GLESTexture.h"
#include "RenderInterface/GLES/KxGL.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/NeverDestroyed.h"

// Uploads pixel data into GL textures in two forms: byte vectors, whose sizes can be checked, and
// bare pointers, whose sizes cannot. Creation and update first work out one rectangle per mip
// level, then make GL read tight rows, bind the texture on unit 0 and upload level by level. The
// vector form takes its GL format from the device's format table, which also covers compressed
// formats; the pointer form uses a fixed table of uncompressed ones. Updates go through the
// context check before the texture's GL name is used, and each upload marks unit 0 as changed for
// the next draw.
KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_topic("KxGLESRenderInterface");

using ByteLevels = std::vector<std::vector<unsigned char> >;

// The GL formats of the compressed colour formats 5 to 12, in that order.
const GLenum kCompressedFormats[] = {
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT,     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
    GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,  GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
    GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG};

// The pointer forms' formats for the values 0 to 4; value 1 has none.
GLenum FixedUploadFormat(eColorFormat format) {
  // GL_INVALID_ENUM is an error code and no pixel format, so it can mark values that have no
  // upload format. Creation returns null on it.
  static const GLenum formats[] = {GL_ALPHA, GL_INVALID_ENUM, GL_LUMINANCE_ALPHA, GL_RGB,
                                   GL_RGBA};
  const int i = static_cast<int>(format);
  return i >= 0 && i < 5 ? formats[i] : GL_INVALID_ENUM;
}

// Bytes of one pixel of an uncompressed upload format.
uint32_t BytesPerPixel(GLenum format) {
  // Callers skip compressed formats, which have no whole number of bytes per pixel; the default
  // branch serves GL_RGBA.
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    default:
      return 4;
  }
}

// The rectangle one level's upload writes.
struct LevelRect {
  unsigned x, y, width, height;
};

// A new texture's levels: halved each step, never below 1.
std::vector<LevelRect> CreationRects(const Texture2DParam& param, size_t levelCount) {
  // A 5x3 texture with three levels gives 5x3, 2x1 and 1x1. Both callers pass a count of at least
  // 1, so level 0 is always in the result.
  std::vector<LevelRect> rects;
  unsigned width = param.width, height = param.height;
  for (size_t m = 0; m < levelCount; ++m) {
    rects.push_back({0, 0, width, height});
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return rects;
}

// An update's levels: the rectangle and its offsets halve each step, until
// both sides reach 0; with generateMipmapsOnUpdate only level 0.
std::vector<LevelRect> UpdateRects(const Texture2DParam& param, size_t levelCount, unsigned x,
                                   unsigned y) {
  // A 4x1 update at (6, 2) with four levels gives 4x1 at (6, 2), 2x1 at (3, 1) and 1x1 at (1, 0),
  // then stops, so the fourth level is not uploaded. No levels give no rectangles.
  std::vector<LevelRect> rects;
  unsigned width = param.width, height = param.height;
  for (size_t m = 0; m < levelCount; ++m) {
    rects.push_back({x, y, width, height});
    // The smaller levels are then built by glGenerateMipmap, so supplied ones are ignored.
    if (param.generateMipmapsOnUpdate) break;
    width /= 2;
    height /= 2;
    // This test must come before the clamp below: once a side is raised to 1 again, the end of the
    // chain could no longer be seen and the last 1x1 level would repeat.
    if (width == 0 && height == 0) break;
    width = std::max(width, 1u);
    height = std::max(height, 1u);
    x /= 2;
    y /= 2;
  }
  return rects;
}

// GL reads each uncompressed level vector without knowing its size, so one
// shorter than its rectangle (rows padded to the unpack alignment) would be
// read past its end. False, with an error line, when any level is short;
// empty vectors mean "no contents" and pass. GL's own alignment is asked: a
// host that changed it without a Begin since gets a refusal, not an overread.
bool LevelsHoldRects(GLenum format, const ByteLevels& levels,
                     const std::vector<LevelRect>& rects, const char* operation) {
  GLint alignment = 4;
  KX_GL(glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment));
  const uint64_t align = alignment > 0 ? static_cast<uint64_t>(alignment) : 1;
  const uint64_t bytesPerPixel = BytesPerPixel(format);
  for (size_t m = 0; m < rects.size() && m < levels.size(); ++m) {
    // A zero height must not get past here, since height - 1 below is unsigned and would wrap to a
    // huge row count.
    if (levels[m].empty() || rects[m].width == 0 || rects[m].height == 0) continue;
    const uint64_t row = uint64_t(rects[m].width) * bytesPerPixel;
    // For 3x2 RGB a row is 9 bytes. With an alignment of 4 the stride is 12 and 12 + 9 = 21 bytes
    // are needed, as the last row is not padded; with an alignment of 1 it is 18. The 64-bit types
    // matter for large sizes: 65536x65536 RGBA needs 2^34 bytes, which would wrap to 0 in 32 bits.
    const uint64_t stride = (row + align - 1) / align * align;
    const uint64_t needed = stride * (rects[m].height - 1) + row;
    if (levels[m].size() >= needed) continue;
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Level " << m << " of " << rects[m].width << "x" << rects[m].height << " needs "
        << needed << " bytes but holds " << levels[m].size() << " in GLESRenderInterface::"
        << operation << "(); nothing uploaded";
    return false;
  }
  return true;
}

const unsigned char* LevelBytes(const ByteLevels& levels, size_t m) {
  // A null result makes glTexImage2D allocate the level and leave its contents undefined, which is
  // how a texture is created without data.
  return m < levels.size() && !levels[m].empty() ? levels[m].data() : nullptr;
}

GLsizei LevelSize(const ByteLevels& levels, size_t m) {
  return m < levels.size() ? static_cast<GLsizei>(levels[m].size()) : 0;
}

// Sets the filters and wrap modes of the texture bound to GL_TEXTURE_2D.
void ApplySampler(const GLESSamplerState& sampler, bool mipmapped) {
  GLenum minFilter;
  // The minifying filter has to suit the levels present: a mipmapped filter on a texture with only
  // level 0 makes it incomplete, and it would sample as black. Filter values other than 1 mean
  // nearest.
  if (sampler.filter == 1)
    minFilter = mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
  else
    minFilter = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
  KX_GL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(minFilter)));
  KX_GL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, sampler.m_magFilter));
  KX_GL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, sampler.m_wrapS));
  KX_GL(glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, sampler.m_wrapT));
}

}  // namespace

std::shared_ptr<SamplerState> GLESRenderInterface::CreateSamplerState(
    const SamplerStateParam& param) {
  return std::make_shared<GLESSamplerState>(param);
}

std::vector<eColorFormat>& GLESRenderInterface::GetSupportedCompressedTextureFormat() {
  // The caller gets the device's own list, not a copy, so it sees what FillFormatTable appends
  // later and must not change it.
  return m_compressedFormats;
}

void GLESRenderInterface::FillFormatTable() {
  // The four uncompressed entries go in first, so one run leaves the table filled even when GL
  // reports no compressed formats, and GL is not queried again while it stays so.
  if (!m_formatTable.empty()) return;
  m_formatTable[eColorFormat_Alpha8] = {GL_ALPHA, false};
  m_formatTable[eColorFormat_LuminanceAlpha] = {GL_LUMINANCE_ALPHA, false};
  m_formatTable[eColorFormat_RGB] = {GL_RGB, false};
  m_formatTable[eColorFormat_RGBA] = {GL_RGBA, false};
  GLint count = 0;
  KX_GL(glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count));
  if (count <= 0) return;
  std::vector<GLint> formats(count);
  KX_GL(glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data()));
  // The list follows the order of the enumeration, not the order in which GL reports its formats.
  // The array index is the distance from the first compressed value: format 7 gives 7 - 5 = 2, the
  // DXT3 entry.
  for (int f = eColorFormat_DXT1_RGB; f <= eColorFormat_PVRTC_RGBA_2BPP; ++f) {
    const GLenum glFormat = kCompressedFormats[f - eColorFormat_DXT1_RGB];
    for (GLint listed : formats) {
      if (static_cast<GLenum>(listed) != glFormat) continue;
      m_compressedFormats.push_back(static_cast<eColorFormat>(f));
      m_formatTable[static_cast<eColorFormat>(f)] = {glFormat, true};
    }
  }
}

std::shared_ptr<GLESTexture> GLESRenderInterface::BeginTexture(
    const std::shared_ptr<SamplerState>& sampler, bool mipmapped) {
  // Taking up the context comes first because the texture records it, and Uses() compares that
  // record on later updates. The texture stays bound on return, so the caller's uploads reach it
  // without another bind.
  auto texture = std::make_shared<GLESTexture>(ContextForNewObject());
  BindForUpload(texture->m_texture);
  // An absent sampler samples like the default settings.
  // Never destroyed: a GL thread may still draw while the process exits.
  static const Foundation::NeverDestroyed<GLESSamplerState> s_default{SamplerStateParam()};
  // The cast is unchecked, so a sampler must be one that CreateSamplerState made. The settings are
  // copied into the texture's GL state here; the sampler is not kept.
  ApplySampler(sampler ? static_cast<const GLESSamplerState&>(*sampler) : s_default.Get(), mipmapped);
  return texture;
}

void GLESRenderInterface::UseTightRows() {
  // The engine's images are tightly packed (RGB mip levels, odd-width
  // heightmaps, glyphs); the host may leave GL's default of 4 set.
  if (m_unpackAlignment == 1) return;
  // Without this, GL would skip padding bytes that the images do not have: with an alignment of 4,
  // each 9-byte row of a 3-pixel-wide RGB image would be read as 12, shearing the picture.
  KX_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
  m_unpackAlignment = 1;
}

void GLESRenderInterface::BindForUpload(unsigned textureName) {
  // glBindTexture acts on the active unit, which may be any of them after a draw. Choosing unit 0
  // each time confines the disturbance to one slot, and bit 0 of the mask below records it.
  KX_GL(glActiveTexture(GL_TEXTURE0));
  KX_GL(glBindTexture(GL_TEXTURE_2D, textureName));
  // GL's unit 0 no longer holds the recorded texture.
  m_dirtyTextures |= 1u;
}

std::shared_ptr<Texture> GLESRenderInterface::CreateTexture2D(
    const Texture2DParam& param, const ByteLevels& levels, std::shared_ptr<SamplerState> sampler) {
  FillFormatTable();
  const auto entry = m_formatTable.find(param.format);
  if (entry == m_formatTable.end()) return nullptr;
  const GLenum format = entry->second.first;
  const bool compressed = entry->second.second;
  // An empty list still yields one level, so the texture gets storage of the requested size that a
  // later update can fill.
  const size_t levelCount = std::max<size_t>(levels.size(), 1);
  const std::vector<LevelRect> rects = CreationRects(param, levelCount);
  UseTightRows();
  // The check runs after the alignment is set, because it asks GL for that value, and before
  // BeginTexture, so a refusal leaves no half-made texture and no changed binding.
  if (!compressed && !LevelsHoldRects(format, levels, rects, "CreateTexture2D")) return nullptr;

  // The mipmapped filter is chosen when levels will be generated or more than one is supplied.
  auto texture = BeginTexture(sampler, param.generateMipmaps || levelCount != 1);
  for (size_t m = 0; m < rects.size(); ++m) {
    const GLint level = static_cast<GLint>(m);
    const GLsizei width = rects[m].width, height = rects[m].height;
    const unsigned char* bytes = LevelBytes(levels, m);
    if (compressed)
      KX_GL_AS(glCompressedTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0,
                                      LevelSize(levels, m), bytes),
               "glCompressedTexImage2D(GL_TEXTURE_2D, m, format, width, height, 0, "
               "data[m].size(), bytes)");
    else
      KX_GL_AS(glTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, format,
                            GL_UNSIGNED_BYTE, bytes),
               "glTexImage2D(GL_TEXTURE_2D, m, format, width, height, 0, format, "
               "GL_UNSIGNED_BYTE, bytes)");
  }
  // This must follow the uploads, as it derives the levels from level 0; supplied smaller levels
  // are replaced.
  if (param.generateMipmaps) KX_GL(glGenerateMipmap(GL_TEXTURE_2D));
  return texture;
}

std::shared_ptr<Texture> GLESRenderInterface::CreateTexture2D(
    const Texture2DParam& param, const std::vector<unsigned char*>& levels,
    std::shared_ptr<SamplerState> sampler) {
  // This form does not read the table itself, but the vector form of UpdateTexture2D looks formats
  // up there without filling it, and may be the next call on this texture.
  FillFormatTable();
  const GLenum format = FixedUploadFormat(param.format);
  if (format == GL_INVALID_ENUM) return nullptr;
  const size_t levelCount = std::max<size_t>(levels.size(), 1);
  const std::vector<LevelRect> rects = CreationRects(param, levelCount);
  UseTightRows();

  auto texture = BeginTexture(sampler, param.generateMipmaps || levelCount != 1);
  for (size_t m = 0; m < rects.size(); ++m) {
    // Nothing here can check the size: each non-null pointer must address width * height * bytes
    // per pixel, so a 3x2 RGB level needs 18 bytes. A null pointer only allocates the level.
    const unsigned char* bytes = m < levels.size() ? levels[m] : nullptr;
    KX_GL_AS(glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(m), format, rects[m].width,
                          rects[m].height, 0, format, GL_UNSIGNED_BYTE, bytes),
             "glTexImage2D(GL_TEXTURE_2D, m, format, width, height, 0, format, "
             "GL_UNSIGNED_BYTE, bytes)");
  }
  if (param.generateMipmaps) KX_GL(glGenerateMipmap(GL_TEXTURE_2D));
  return texture;
}

void GLESRenderInterface::UpdateTexture2D(const std::shared_ptr<Texture>& texture,
                                          const Texture2DParam& param, const ByteLevels& levels,
                                          unsigned xoffset, unsigned yoffset) {
  if (!texture) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Null texture in GLESRenderInterface::UpdateTexture2D()";
    return;
  }
  // GL names are only meaningful within their own context; the same number could denote another
  // texture here and be overwritten. The null check has to come first, since this line
  // dereferences the pointer.
  if (!Uses(static_cast<const GLESTexture&>(*texture).m_context, "a texture")) return;
  // The format comes from the caller, not from the texture, and must be the one the texture was
  // created with, because GL rejects a mismatch.
  const auto entry = m_formatTable.find(param.format);
  if (entry == m_formatTable.end()) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "eColorFormat:" << static_cast<int>(param.format)
        << " is not supported by GLESRenderInterface::UpdateTexture2D()";
    return;
  }
  const GLenum format = entry->second.first;
  const bool compressed = entry->second.second;
  const std::vector<LevelRect> rects = UpdateRects(param, levels.size(), xoffset, yoffset);
  UseTightRows();
  // One short level refuses the whole update before anything is bound, so no texture ends up with
  // only some of its levels replaced by this check.
  if (!compressed && !LevelsHoldRects(format, levels, rects, "UpdateTexture2D")) return;

  BindForUpload(static_cast<const GLESTexture&>(*texture).m_texture);
  for (size_t m = 0; m < rects.size(); ++m) {
    const LevelRect& r = rects[m];
    const unsigned char* bytes = LevelBytes(levels, m);
    if (compressed)
      KX_GL_AS(glCompressedTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(m), r.x, r.y,
                                         r.width, r.height, format, LevelSize(levels, m), bytes),
               "glCompressedTexSubImage2D(GL_TEXTURE_2D, m, xoffset, yoffset, width, height, "
               "format, data[m].size(), bytes)");
    else
      KX_GL_AS(glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(m), r.x, r.y, r.width,
                               r.height, format, GL_UNSIGNED_BYTE, bytes),
               "glTexSubImage2D(GL_TEXTURE_2D, m, xoffset, yoffset, width, height, format, "
               "GL_UNSIGNED_BYTE, bytes)");
  }
  // With no levels supplied nothing was uploaded, so there is nothing to rebuild the chain from.
  if (param.generateMipmapsOnUpdate && !rects.empty()) KX_GL(glGenerateMipmap(GL_TEXTURE_2D));
}

void GLESRenderInterface::UpdateTexture2D(const std::shared_ptr<Texture>& texture,
                                          const Texture2DParam& param,
                                          const std::vector<unsigned char*>& levels,
                                          unsigned xoffset, unsigned yoffset) {
  if (!texture) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Null texture in GLESRenderInterface::UpdateTexture2D()";
    return;
  }
  if (!Uses(static_cast<const GLESTexture&>(*texture).m_context, "a texture")) return;
  // Formats without an upload format reach GL as GL_INVALID_ENUM, which GL
  // rejects and the call check logs.
  const GLenum format = FixedUploadFormat(param.format);
  const std::vector<LevelRect> rects = UpdateRects(param, levels.size(), xoffset, yoffset);
  UseTightRows();
  BindForUpload(static_cast<const GLESTexture&>(*texture).m_texture);
  // UpdateRects returns at most levels.size() rectangles, which keeps levels[m] in range.
  for (size_t m = 0; m < rects.size(); ++m) {
    const LevelRect& r = rects[m];
    KX_GL_AS(glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(m), r.x, r.y, r.width, r.height,
                             format, GL_UNSIGNED_BYTE, levels[m]),
             "glTexSubImage2D(GL_TEXTURE_2D, m, xoffset, yoffset, width, height, format, "
             "GL_UNSIGNED_BYTE, bytes)");
  }
  if (param.generateMipmapsOnUpdate && !rects.empty()) KX_GL(glGenerateMipmap(GL_TEXTURE_2D));
}

}  // namespace Graphics
}  // namespace Kx
