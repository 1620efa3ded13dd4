/*
 * Declares the GL11 implementation that talks to the real library. The class adds no fields, so
 * two objects used on the same context act on the same GL state. Most calls depend on what earlier
 * ones selected: the unit before the texture, the texture before its image, the matrix mode before
 * a matrix call. A context must be current on the calling thread before any of them has a useful
 * effect.
 */
#pragma once
// The GL11 calls made on the system's OpenGL ES 1.1 library, on whatever context is current on
// the calling thread.
#include "platform/GL11.h"

namespace platform {

// Each method is marked override, so a signature that drifts from the one in GL11 fails to compile
// instead of quietly adding an unrelated function.
class RealGL11 : public GL11 {
  public:
    void glActiveTexture(int32_t texture) override;
    void glBindBuffer(int32_t target, uint32_t buffer) override;
    void glBindTexture(int32_t target, uint32_t texture) override;
    void glBlendFunc(int32_t sfactor, int32_t dfactor) override;
    // The size is intptr_t because GL's own size type for buffers is as wide as a pointer.
    void glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) override;
    void glClear(int32_t mask) override;
    void glClearColor(float red, float green, float blue, float alpha) override;
    // Client state has its own active unit, apart from glActiveTexture. Code that sets up two
    // texture units has to switch both.
    void glClientActiveTexture(int32_t texture) override;
    void glColor4f(float red, float green, float blue, float alpha) override;
    void glColorMask(bool red, bool green, bool blue, bool alpha) override;
    void glColorPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) override;
    void glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                int32_t height, int32_t border, int32_t imageSize, const void* data) override;
    void glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t border) override;
    void glDeleteBuffers(int32_t n, const uint32_t* buffers) override;
    void glDeleteTextures(int32_t n, const uint32_t* textures) override;
    void glDepthFunc(int32_t func) override;
    void glDepthMask(bool flag) override;
    void glDisable(int32_t cap) override;
    void glDisableClientState(int32_t array) override;
    void glDrawArrays(int32_t mode, int32_t first, int32_t count) override;
    void glDrawElements(int32_t mode, int32_t count, int32_t type, const void* indices) override;
    void glEnable(int32_t cap) override;
    void glEnableClientState(int32_t array) override;
    void glFinish() override;
    void glFlush() override;
    void glFrustumf(float left, float right, float bottom, float top, float zNear, float zFar) override;
    // The array must have room for n names. A name becomes a texture when it is first bound.
    void glGenTextures(int32_t n, uint32_t* textures) override;
    int32_t glGetError() override;
    // Returns an owned string, empty when the library gives none, so a caller can't tell a failed
    // query from an empty answer.
    std::string glGetString(int32_t name) override;
    void glHint(int32_t target, int32_t mode) override;
    void glLightfv(int32_t light, int32_t pname, const float* params) override;
    void glLoadIdentity() override;
    void glMatrixMode(int32_t mode) override;
    void glMultMatrixf(const float* m) override;
    void glNormalPointer(int32_t type, int32_t stride, const void* pointer) override;
    void glOrthof(float left, float right, float bottom, float top, float zNear, float zFar) override;
    void glPixelStorei(int32_t pname, int32_t param) override;
    void glPolygonOffset(float factor, float units) override;
    // The stack popped is that of the current matrix mode, so the mode must be the same as at the
    // matching push.
    void glPopMatrix() override;
    void glPushMatrix() override;
    void glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t type,
                      void* pixels) override;
    void glRotatef(float angle, float x, float y, float z) override;
    void glScalef(float x, float y, float z) override;
    void glShadeModel(int32_t mode) override;
    void glTexCoordPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) override;
    void glTexEnvf(int32_t target, int32_t pname, float param) override;
    // In OpenGL ES 1.1 internalformat must equal format, since the library doesn't convert between
    // them. Null pixels reserve the image without defining its content.
    void glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,
                      int32_t border, int32_t format, int32_t type, const void* pixels) override;
    void glTexParameterx(int32_t target, int32_t pname, int32_t param) override;
    void glTranslatef(float x, float y, float z) override;
    void glVertexPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) override;
    void glViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
};

}  // namespace platform
