#pragma once
// A GL11 that writes down every call with its arguments, as one line each
// ("glClearColor(1, 0, 0.5, 1)", enums and masks in hex: "glClear(0x4000)"), and forwards it to
// another GL11 or to nothing. With error checking on, glGetError of the target is asked after
// each forwarded call; a call that raised an error is written to errors() and the error stays
// pending for the next glGetError made through the recorder, as GL itself keeps it.
//
// Pointers are written as "data" (client memory) or as their offset into the bound buffer when
// they are small, arrays of floats in brackets. Without a target, glGenTextures hands out 1, 2,
// 3, ... and glGetError answers 0.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/GL11.h"

namespace platform {

class RecordingGL11 : public GL11 {
  public:
    explicit RecordingGL11(std::shared_ptr<GL11> target = nullptr);

    void setCheckErrors(bool on) { mCheckErrors = on; }
    const std::vector<std::string>& calls() const { return mCalls; }
    const std::vector<std::string>& errors() const { return mErrors; }
    void clear();
    const std::shared_ptr<GL11>& target() const { return mTarget; }

    void glActiveTexture(int32_t texture) override;
    void glBindBuffer(int32_t target, uint32_t buffer) override;
    void glBindTexture(int32_t target, uint32_t texture) override;
    void glBlendFunc(int32_t sfactor, int32_t dfactor) override;
    void glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) override;
    void glClear(int32_t mask) override;
    void glClearColor(float red, float green, float blue, float alpha) override;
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
    void glGenTextures(int32_t n, uint32_t* textures) override;
    int32_t glGetError() override;
    // Forwarded; without a target the string set for the name, empty by default.
    std::string glGetString(int32_t name) override;
    void setString(int32_t name, std::string value) { mStrings[name] = std::move(value); }
    void glHint(int32_t target, int32_t mode) override;
    void glLightfv(int32_t light, int32_t pname, const float* params) override;
    void glLoadIdentity() override;
    void glMatrixMode(int32_t mode) override;
    void glMultMatrixf(const float* m) override;
    void glNormalPointer(int32_t type, int32_t stride, const void* pointer) override;
    void glOrthof(float left, float right, float bottom, float top, float zNear, float zFar) override;
    void glPixelStorei(int32_t pname, int32_t param) override;
    void glPolygonOffset(float factor, float units) override;
    void glPopMatrix() override;
    void glPushMatrix() override;
    void glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format, int32_t type,
                      void* pixels) override;
    void glRotatef(float angle, float x, float y, float z) override;
    void glScalef(float x, float y, float z) override;
    void glShadeModel(int32_t mode) override;
    void glTexCoordPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) override;
    void glTexEnvf(int32_t target, int32_t pname, float param) override;
    void glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width, int32_t height,
                      int32_t border, int32_t format, int32_t type, const void* pixels) override;
    void glTexParameterx(int32_t target, int32_t pname, int32_t param) override;
    void glTranslatef(float x, float y, float z) override;
    void glVertexPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) override;
    void glViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;

  private:
    // Writes the line, runs forward on the target when there is one, then checks its error.
    void call(std::string line, const std::function<void(GL11&)>& forward);

    std::shared_ptr<GL11> mTarget;
    bool mCheckErrors = false;
    int32_t mPending = 0;
    uint32_t mNextName = 1;
    std::map<int32_t, std::string> mStrings;
    std::vector<std::string> mCalls;
    std::vector<std::string> mErrors;
};

}  // namespace platform
