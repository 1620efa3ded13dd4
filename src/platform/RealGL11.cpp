/*
 * Forwards GL11 calls to the functions of the same names in the system's OpenGL ES 1.1 library.
 * The checks at the top stop the build if a platform::gl constant they list differs from the
 * header's, which is why arguments can pass through without a translation table. The methods keep
 * no state, so bindings, matrices and error flags live in the current context. The leading :: in
 * each body is essential: without it the name would find the member itself and the call would
 * recurse. Errors are not checked here; a caller learns of them through glGetError.
 */
#include "platform/RealGL11.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

namespace platform {

// Each value of platform::gl is the system header's.
#define VORTANA_SAME(name) static_assert(gl::name == GL_##name, #name)
// The macro pastes GL_ onto the name and also uses the name as the message, so a mismatch in
// TRIANGLES fails the build with "TRIANGLES". A constant newly added to platform::gl needs its own
// line here to be checked.
VORTANA_SAME(NO_ERROR);
VORTANA_SAME(EXTENSIONS);
VORTANA_SAME(INVALID_ENUM);
VORTANA_SAME(INVALID_VALUE);
VORTANA_SAME(INVALID_OPERATION);
VORTANA_SAME(STACK_OVERFLOW);
VORTANA_SAME(STACK_UNDERFLOW);
VORTANA_SAME(OUT_OF_MEMORY);
// The two buffer bits are combined with | into the mask glClear takes, so they must match bit for
// bit.
VORTANA_SAME(DEPTH_BUFFER_BIT);
VORTANA_SAME(COLOR_BUFFER_BIT);
VORTANA_SAME(POINTS);
VORTANA_SAME(LINES);
VORTANA_SAME(TRIANGLES);
VORTANA_SAME(TRIANGLE_STRIP);
VORTANA_SAME(FOG_HINT);
VORTANA_SAME(FASTEST);
VORTANA_SAME(NICEST);
VORTANA_SAME(CULL_FACE);
VORTANA_SAME(LIGHTING);
VORTANA_SAME(DEPTH_TEST);
VORTANA_SAME(ALPHA_TEST);
VORTANA_SAME(DITHER);
VORTANA_SAME(BLEND);
VORTANA_SAME(TEXTURE_2D);
VORTANA_SAME(POLYGON_OFFSET_FILL);
VORTANA_SAME(RESCALE_NORMAL);
VORTANA_SAME(NORMALIZE);
VORTANA_SAME(FOG);
VORTANA_SAME(POINT_SPRITE_OES);
VORTANA_SAME(COORD_REPLACE_OES);
VORTANA_SAME(VERTEX_ARRAY);
VORTANA_SAME(NORMAL_ARRAY);
VORTANA_SAME(COLOR_ARRAY);
VORTANA_SAME(TEXTURE_COORD_ARRAY);
VORTANA_SAME(BYTE);
VORTANA_SAME(UNSIGNED_BYTE);
VORTANA_SAME(SHORT);
VORTANA_SAME(UNSIGNED_SHORT);
VORTANA_SAME(FLOAT);
VORTANA_SAME(FIXED);
VORTANA_SAME(MODELVIEW);
VORTANA_SAME(PROJECTION);
VORTANA_SAME(TEXTURE);
VORTANA_SAME(FLAT);
VORTANA_SAME(SMOOTH);
VORTANA_SAME(NEVER);
VORTANA_SAME(LESS);
VORTANA_SAME(EQUAL);
VORTANA_SAME(LEQUAL);
VORTANA_SAME(ALWAYS);
// ZERO and ONE have the same numbers as POINTS and LINES, 0 and 1. A bare value therefore doesn't
// tell which constant was meant; the parameter it is passed to does.
VORTANA_SAME(ZERO);
VORTANA_SAME(ONE);
VORTANA_SAME(SRC_COLOR);
VORTANA_SAME(ONE_MINUS_SRC_COLOR);
VORTANA_SAME(SRC_ALPHA);
VORTANA_SAME(ONE_MINUS_SRC_ALPHA);
VORTANA_SAME(DST_ALPHA);
VORTANA_SAME(ONE_MINUS_DST_ALPHA);
VORTANA_SAME(DST_COLOR);
VORTANA_SAME(ONE_MINUS_DST_COLOR);
VORTANA_SAME(LIGHT0);
VORTANA_SAME(AMBIENT);
VORTANA_SAME(DIFFUSE);
VORTANA_SAME(SPECULAR);
VORTANA_SAME(POSITION);
VORTANA_SAME(SPOT_DIRECTION);
VORTANA_SAME(ALPHA);
VORTANA_SAME(RGB);
VORTANA_SAME(RGBA);
VORTANA_SAME(LUMINANCE);
VORTANA_SAME(LUMINANCE_ALPHA);
VORTANA_SAME(UNSIGNED_SHORT_4_4_4_4);
VORTANA_SAME(UNSIGNED_SHORT_5_5_5_1);
VORTANA_SAME(UNSIGNED_SHORT_5_6_5);
VORTANA_SAME(UNPACK_ALIGNMENT);
VORTANA_SAME(PACK_ALIGNMENT);
VORTANA_SAME(TEXTURE_ENV);
VORTANA_SAME(TEXTURE_ENV_MODE);
VORTANA_SAME(MODULATE);
VORTANA_SAME(DECAL);
VORTANA_SAME(REPLACE);
VORTANA_SAME(COMBINE);
VORTANA_SAME(COMBINE_RGB);
VORTANA_SAME(RGB_SCALE);
VORTANA_SAME(PRIMARY_COLOR);
VORTANA_SAME(PREVIOUS);
VORTANA_SAME(SRC0_RGB);
VORTANA_SAME(SRC1_RGB);
VORTANA_SAME(DOT3_RGB);
VORTANA_SAME(TEXTURE_MAG_FILTER);
VORTANA_SAME(TEXTURE_MIN_FILTER);
VORTANA_SAME(TEXTURE_WRAP_S);
VORTANA_SAME(TEXTURE_WRAP_T);
VORTANA_SAME(NEAREST);
VORTANA_SAME(LINEAR);
VORTANA_SAME(NEAREST_MIPMAP_NEAREST);
VORTANA_SAME(LINEAR_MIPMAP_NEAREST);
VORTANA_SAME(NEAREST_MIPMAP_LINEAR);
VORTANA_SAME(LINEAR_MIPMAP_LINEAR);
VORTANA_SAME(REPEAT);
VORTANA_SAME(CLAMP_TO_EDGE);
VORTANA_SAME(TEXTURE0);
VORTANA_SAME(TEXTURE1);
VORTANA_SAME(ARRAY_BUFFER);
VORTANA_SAME(ELEMENT_ARRAY_BUFFER);
VORTANA_SAME(STATIC_DRAW);
VORTANA_SAME(DYNAMIC_DRAW);
VORTANA_SAME(PALETTE4_RGB8_OES);
VORTANA_SAME(PALETTE8_RGB8_OES);
// A compressed format having a constant in the header doesn't mean the driver can decode it. That
// has to be asked at run time, through the extension string.
VORTANA_SAME(ETC1_RGB8_OES);
VORTANA_SAME(COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
VORTANA_SAME(COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
VORTANA_SAME(COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
VORTANA_SAME(ATC_RGB_AMD);
VORTANA_SAME(ATC_RGBA_INTERPOLATED_ALPHA_AMD);
VORTANA_SAME(COMPRESSED_RGB_S3TC_DXT1_EXT);
#undef VORTANA_SAME

// Selects the unit that later glBindTexture, glTexEnvf and texture matrix calls act on. Texture
// coordinate arrays follow glClientActiveTexture instead.
void RealGL11::glActiveTexture(int32_t texture) { ::glActiveTexture(texture); }
void RealGL11::glBindBuffer(int32_t target, uint32_t buffer) { ::glBindBuffer(target, buffer); }
void RealGL11::glBindTexture(int32_t target, uint32_t texture) { ::glBindTexture(target, texture); }
void RealGL11::glBlendFunc(int32_t sfactor, int32_t dfactor) { ::glBlendFunc(sfactor, dfactor); }
// The library copies the bytes before returning, so data may be freed afterwards. A null data
// reserves size bytes with undefined content.
void RealGL11::glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) {
    ::glBufferData(target, size, data, usage);
}
// The colour and depth masks apply to clearing too: after glDepthMask(false), clearing the depth
// bit leaves the depth buffer as it was.
void RealGL11::glClear(int32_t mask) { ::glClear(mask); }
void RealGL11::glClearColor(float red, float green, float blue, float alpha) {
    ::glClearColor(red, green, blue, alpha);
}
void RealGL11::glClientActiveTexture(int32_t texture) { ::glClientActiveTexture(texture); }
void RealGL11::glColor4f(float red, float green, float blue, float alpha) {
    ::glColor4f(red, green, blue, alpha);
}
// Each bool converts to 1 or 0, which are GL_TRUE and GL_FALSE.
void RealGL11::glColorMask(bool red, bool green, bool blue, bool alpha) {
    ::glColorMask(red, green, blue, alpha);
}
// The library keeps the pointer and reads through it at draw time, so client memory must stay
// alive and in place until the draws that use it are done. With a buffer bound to ARRAY_BUFFER,
// the pointer is a byte offset into that buffer.
void RealGL11::glColorPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    ::glColorPointer(size, type, stride, pointer);
}
void RealGL11::glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                      int32_t height, int32_t border, int32_t imageSize, const void* data) {
    ::glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
void RealGL11::glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t border) {
    ::glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
}
// Deleting a buffer that is bound in the current context puts that binding back to 0.
void RealGL11::glDeleteBuffers(int32_t n, const uint32_t* buffers) { ::glDeleteBuffers(n, buffers); }
void RealGL11::glDeleteTextures(int32_t n, const uint32_t* textures) { ::glDeleteTextures(n, textures); }
void RealGL11::glDepthFunc(int32_t func) { ::glDepthFunc(func); }
void RealGL11::glDepthMask(bool flag) { ::glDepthMask(flag); }
void RealGL11::glDisable(int32_t cap) { ::glDisable(cap); }
void RealGL11::glDisableClientState(int32_t array) { ::glDisableClientState(array); }
void RealGL11::glDrawArrays(int32_t mode, int32_t first, int32_t count) {
    ::glDrawArrays(mode, first, count);
}
// With a buffer bound to ELEMENT_ARRAY_BUFFER, indices is a byte offset into it, so null then
// means its start.
void RealGL11::glDrawElements(int32_t mode, int32_t count, int32_t type, const void* indices) {
    ::glDrawElements(mode, count, type, indices);
}
void RealGL11::glEnable(int32_t cap) { ::glEnable(cap); }
void RealGL11::glEnableClientState(int32_t array) { ::glEnableClientState(array); }
void RealGL11::glFinish() { ::glFinish(); }
void RealGL11::glFlush() { ::glFlush(); }
void RealGL11::glFrustumf(float left, float right, float bottom, float top, float zNear, float zFar) {
    ::glFrustumf(left, right, bottom, top, zNear, zFar);
}
void RealGL11::glGenTextures(int32_t n, uint32_t* textures) { ::glGenTextures(n, textures); }
// Reading an error also clears it. GLenum is unsigned, and the cast gives the signed type that the
// platform::gl constants are compared with.
int32_t RealGL11::glGetError() { return static_cast<int32_t>(::glGetError()); }

std::string RealGL11::glGetString(int32_t name) {
    // The library returns null for a name it doesn't know, and building a std::string from null is
    // undefined, so null becomes an empty string. The text is copied, so the caller's string
    // doesn't depend on the library's memory.
    const GLubyte* s = ::glGetString(static_cast<GLenum>(name));
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}
void RealGL11::glHint(int32_t target, int32_t mode) { ::glHint(target, mode); }
// How many floats are read depends on pname: four for POSITION or a colour, three for
// SPOT_DIRECTION. A position is transformed by the modelview matrix current at this call, so the
// call's place among the matrix calls matters.
void RealGL11::glLightfv(int32_t light, int32_t pname, const float* params) {
    ::glLightfv(light, pname, params);
}
void RealGL11::glLoadIdentity() { ::glLoadIdentity(); }
void RealGL11::glMatrixMode(int32_t mode) { ::glMatrixMode(mode); }
// Reads 16 floats in column-major order and multiplies on the right of the current matrix, so the
// transform given last is applied to vertices first.
void RealGL11::glMultMatrixf(const float* m) { ::glMultMatrixf(m); }
void RealGL11::glNormalPointer(int32_t type, int32_t stride, const void* pointer) {
    ::glNormalPointer(type, stride, pointer);
}
void RealGL11::glOrthof(float left, float right, float bottom, float top, float zNear, float zFar) {
    ::glOrthof(left, right, bottom, top, zNear, zFar);
}
// Alignment pads each row of pixels. With an alignment of 4, a row of three RGB byte pixels takes
// 12 bytes, not 9.
void RealGL11::glPixelStorei(int32_t pname, int32_t param) { ::glPixelStorei(pname, param); }
void RealGL11::glPolygonOffset(float factor, float units) { ::glPolygonOffset(factor, units); }
void RealGL11::glPopMatrix() { ::glPopMatrix(); }
void RealGL11::glPushMatrix() { ::glPushMatrix(); }
// The caller's memory must hold height rows, each padded to PACK_ALIGNMENT; the library isn't told
// how large it is.
void RealGL11::glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t type,
                            void* pixels) {
    ::glReadPixels(x, y, width, height, format, type, pixels);
}
void RealGL11::glRotatef(float angle, float x, float y, float z) { ::glRotatef(angle, x, y, z); }
void RealGL11::glScalef(float x, float y, float z) { ::glScalef(x, y, z); }
void RealGL11::glShadeModel(int32_t mode) { ::glShadeModel(mode); }
void RealGL11::glTexCoordPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    ::glTexCoordPointer(size, type, stride, pointer);
}
// Modes such as MODULATE travel as floats. These constants are small enough for a float to hold
// exactly.
void RealGL11::glTexEnvf(int32_t target, int32_t pname, float param) { ::glTexEnvf(target, pname, param); }
void RealGL11::glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                            int32_t height, int32_t border, int32_t format, int32_t type,
                            const void* pixels) {
    ::glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
// Although the x suffix means 16.16 fixed point, an enum value such as LINEAR goes in as its plain
// integer, unshifted.
void RealGL11::glTexParameterx(int32_t target, int32_t pname, int32_t param) {
    ::glTexParameterx(target, pname, param);
}
void RealGL11::glTranslatef(float x, float y, float z) { ::glTranslatef(x, y, z); }
void RealGL11::glVertexPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    ::glVertexPointer(size, type, stride, pointer);
}
void RealGL11::glViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    ::glViewport(x, y, width, height);
}

}  // namespace platform
