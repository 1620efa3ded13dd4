/*
 * Turns each GL call into a line of text and, when there is a target, passes the call on. The
 * small formatters at the top render the arguments and line() joins them. Most methods then hand
 * that text and a lambda to call(), which logs, forwards and checks for errors in that order.
 * glGetError, glGetString and glGenTextures log for themselves because they give something back to
 * the caller. The methods share mPending, which holds an error already taken from the target until
 * glGetError hands it out.
 */
#include "platform/RecordingGL11.h"

#include <cstdio>
#include <initializer_list>

namespace platform {

namespace {
// At least four hex digits, more when the value needs them: 0x500 gives "0x0500". The cast makes a
// negative value print as its 32-bit pattern, -1 as "0xFFFFFFFF", which still fits the buffer.
std::string E(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}
std::string I(int64_t v) { return std::to_string(v); }
// Nine significant digits are enough to tell any two floats apart, and %g drops trailing zeros: 1
// gives "1", 0.5 gives "0.5", but 0.1f gives "0.100000001".
std::string F(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}
std::string B(bool v) { return v ? "true" : "false"; }
// Offsets into a bound buffer are small numbers; anything else is client memory.
std::string P(const void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    // The limit is 65536: null prints as "0" and 12 as "12", while 65536 and above print as
    // "data". The memory itself is never read.
    return v < 0x10000 ? std::to_string(v) : "data";
}
// Reads exactly n values, so n must not exceed what the caller's array holds. {1, 0.5} gives "[1,
// 0.5]"; a null pointer gives "0" without being read.
std::string floats(const float* v, int n) {
    if (!v) return "0";
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + F(v[i]);
    return s + "]";
}
// The same form for object names, in decimal. A count of zero gives "[]", which keeps an empty
// list distinct from a null pointer's "0".
std::string names(const uint32_t* v, int32_t n) {
    if (!v) return "0";
    std::string s = "[";
    for (int32_t i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s + "]";
}
// The arguments must already be formatted; they are joined in the order given, so "glHint" with
// two strings a and b becomes "glHint(a, b)".
std::string line(const char* name, std::initializer_list<std::string> args) {
    std::string s = name;
    s += '(';
    bool first = true;
    for (const auto& a : args) {
        if (!first) s += ", ";
        s += a;
        first = false;
    }
    return s + ')';
}
// How many floats glLightfv reads for a parameter.
int lightValues(int32_t pname) {
    switch (pname) {
        case gl::AMBIENT:
        case gl::DIFFUSE:
        case gl::SPECULAR:
        case gl::POSITION:
            return 4;
        case gl::SPOT_DIRECTION:
            return 3;
        // The remaining light parameters, such as the attenuation factors, are single values.
        // Reading one float here keeps the formatter from running past the end of a caller's
        // scalar.
        default:
            return 1;
    }
}
}  // namespace

RecordingGL11::RecordingGL11(std::shared_ptr<GL11> target) : mTarget(std::move(target)) {}

// Only the two logs are emptied. A pending error, the next texture name and the strings set for
// glGetString all survive, so recording goes on from the same state.
void RecordingGL11::clear() {
    mCalls.clear();
    mErrors.clear();
}

// The lambda runs before this returns, which is why the callers may capture raw pointers by value:
// the caller's memory only has to live as long as the GL call itself.
void RecordingGL11::call(std::string text, const std::function<void(GL11&)>& forward) {
    // Logged before forwarding, so the line is already there while the target runs, and
    // mCalls.back() below still names this call.
    mCalls.push_back(std::move(text));
    if (!mTarget) return;
    forward(*mTarget);
    // With checking off, an error stays in the target and glGetError fetches it from there.
    if (!mCheckErrors) return;
    // Asking clears the error in the target, so from here on the recorder must keep it for the
    // caller.
    int32_t error = mTarget->glGetError();
    if (error == gl::NO_ERROR) return;
    // The error line repeats the call's text, for example "glEnable(0x1234): GL error 0x0500".
    mErrors.push_back(mCalls.back() + ": GL error " + E(error));
    // The first unread error wins, as with GL's own flag. Later ones still get their line in
    // mErrors but do not replace it.
    if (mPending == gl::NO_ERROR) mPending = error;
}

int32_t RecordingGL11::glGetError() {
    mCalls.push_back("glGetError()");
    // A kept error is older than anything in the target, so it is handed out and reset first. The
    // target is asked only when none is kept; without a target the answer is then NO_ERROR.
    int32_t error = mPending;
    mPending = gl::NO_ERROR;
    if (error == gl::NO_ERROR && mTarget) error = mTarget->glGetError();
    return error;
}

std::string RecordingGL11::glGetString(int32_t name) {
    mCalls.push_back(line("glGetString", {E(name)}));
    if (mTarget) return mTarget->glGetString(name);
    // Looked up with find, since operator[] would insert an empty entry for each unknown name.
    auto it = mStrings.find(name);
    return it == mStrings.end() ? std::string() : it->second;
}

// The names exist only after the target has run, so the line is begun first and completed
// afterwards, as in "glGenTextures(2) -> [1, 2]". Without a target, textures must have room for n
// names.
void RecordingGL11::glGenTextures(int32_t n, uint32_t* textures) {
    mCalls.push_back(line("glGenTextures", {I(n)}));
    if (mTarget) {
        mTarget->glGenTextures(n, textures);
    } else {
        // The counter runs on across calls: after a call for two names gave 1 and 2, the next name
        // is 3. Deleting textures does not bring a name back.
        for (int32_t i = 0; i < n; ++i) textures[i] = mNextName++;
    }
    mCalls.back() += " -> " + names(textures, n);
    // The same check as in call(), made here after the names are added so that the error line
    // shows them too.
    if (mTarget && mCheckErrors) {
        int32_t error = mTarget->glGetError();
        if (error != gl::NO_ERROR) {
            mErrors.push_back(mCalls.back() + ": GL error " + E(error));
            if (mPending == gl::NO_ERROR) mPending = error;
        }
    }
}

void RecordingGL11::glActiveTexture(int32_t texture) {
    call(line("glActiveTexture", {E(texture)}), [=](GL11& g) { g.glActiveTexture(texture); });
}
// Enums print in hex and object names in decimal, so a buffer reads the same here as in
// glDeleteBuffers.
void RecordingGL11::glBindBuffer(int32_t target, uint32_t buffer) {
    call(line("glBindBuffer", {E(target), I(buffer)}), [=](GL11& g) { g.glBindBuffer(target, buffer); });
}
void RecordingGL11::glBindTexture(int32_t target, uint32_t texture) {
    call(line("glBindTexture", {E(target), I(texture)}), [=](GL11& g) { g.glBindTexture(target, texture); });
}
void RecordingGL11::glBlendFunc(int32_t sfactor, int32_t dfactor) {
    call(line("glBlendFunc", {E(sfactor), E(dfactor)}), [=](GL11& g) { g.glBlendFunc(sfactor, dfactor); });
}
void RecordingGL11::glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) {
    // The pointer here is client memory and not an offset, so only null is told apart: it reserves
    // storage without filling it.
    call(line("glBufferData", {E(target), I(size), data ? "data" : "0", E(usage)}),
         [=](GL11& g) { g.glBufferData(target, size, data, usage); });
}
void RecordingGL11::glClear(int32_t mask) {
    call(line("glClear", {E(mask)}), [=](GL11& g) { g.glClear(mask); });
}
void RecordingGL11::glClearColor(float red, float green, float blue, float alpha) {
    call(line("glClearColor", {F(red), F(green), F(blue), F(alpha)}),
         [=](GL11& g) { g.glClearColor(red, green, blue, alpha); });
}
void RecordingGL11::glClientActiveTexture(int32_t texture) {
    call(line("glClientActiveTexture", {E(texture)}), [=](GL11& g) { g.glClientActiveTexture(texture); });
}
void RecordingGL11::glColor4f(float red, float green, float blue, float alpha) {
    call(line("glColor4f", {F(red), F(green), F(blue), F(alpha)}),
         [=](GL11& g) { g.glColor4f(red, green, blue, alpha); });
}
void RecordingGL11::glColorMask(bool red, bool green, bool blue, bool alpha) {
    call(line("glColorMask", {B(red), B(green), B(blue), B(alpha)}),
         [=](GL11& g) { g.glColorMask(red, green, blue, alpha); });
}
// With a buffer bound, the pointer is a byte offset into it and prints as a number, such as "12".
void RecordingGL11::glColorPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    call(line("glColorPointer", {I(size), E(type), I(stride), P(pointer)}),
         [=](GL11& g) { g.glColorPointer(size, type, stride, pointer); });
}
void RecordingGL11::glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat,
                                           int32_t width, int32_t height, int32_t border, int32_t imageSize,
                                           const void* data) {
    call(line("glCompressedTexImage2D", {E(target), I(level), E(internalformat), I(width), I(height),
                                         I(border), I(imageSize), P(data)}),
         [=](GL11& g) {
             g.glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
         });
}
void RecordingGL11::glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x,
                                     int32_t y, int32_t width, int32_t height, int32_t border) {
    call(line("glCopyTexImage2D",
              {E(target), I(level), E(internalformat), I(x), I(y), I(width), I(height), I(border)}),
         [=](GL11& g) { g.glCopyTexImage2D(target, level, internalformat, x, y, width, height, border); });
}
void RecordingGL11::glDeleteBuffers(int32_t n, const uint32_t* buffers) {
    // The names are copied into the text before the target sees the array.
    call(line("glDeleteBuffers", {I(n), names(buffers, n)}), [=](GL11& g) { g.glDeleteBuffers(n, buffers); });
}
void RecordingGL11::glDeleteTextures(int32_t n, const uint32_t* textures) {
    call(line("glDeleteTextures", {I(n), names(textures, n)}),
         [=](GL11& g) { g.glDeleteTextures(n, textures); });
}
void RecordingGL11::glDepthFunc(int32_t func) {
    call(line("glDepthFunc", {E(func)}), [=](GL11& g) { g.glDepthFunc(func); });
}
void RecordingGL11::glDepthMask(bool flag) {
    call(line("glDepthMask", {B(flag)}), [=](GL11& g) { g.glDepthMask(flag); });
}
void RecordingGL11::glDisable(int32_t cap) {
    call(line("glDisable", {E(cap)}), [=](GL11& g) { g.glDisable(cap); });
}
void RecordingGL11::glDisableClientState(int32_t array) {
    call(line("glDisableClientState", {E(array)}), [=](GL11& g) { g.glDisableClientState(array); });
}
void RecordingGL11::glDrawArrays(int32_t mode, int32_t first, int32_t count) {
    call(line("glDrawArrays", {E(mode), I(first), I(count)}),
         [=](GL11& g) { g.glDrawArrays(mode, first, count); });
}
void RecordingGL11::glDrawElements(int32_t mode, int32_t count, int32_t type, const void* indices) {
    // Indices follow the same rule as the vertex pointers: an offset of 0 into a bound index
    // buffer prints as "0".
    call(line("glDrawElements", {E(mode), I(count), E(type), P(indices)}),
         [=](GL11& g) { g.glDrawElements(mode, count, type, indices); });
}
void RecordingGL11::glEnable(int32_t cap) {
    call(line("glEnable", {E(cap)}), [=](GL11& g) { g.glEnable(cap); });
}
void RecordingGL11::glEnableClientState(int32_t array) {
    call(line("glEnableClientState", {E(array)}), [=](GL11& g) { g.glEnableClientState(array); });
}
void RecordingGL11::glFinish() {
    call("glFinish()", [](GL11& g) { g.glFinish(); });
}
void RecordingGL11::glFlush() {
    call("glFlush()", [](GL11& g) { g.glFlush(); });
}
void RecordingGL11::glFrustumf(float left, float right, float bottom, float top, float zNear, float zFar) {
    call(line("glFrustumf", {F(left), F(right), F(bottom), F(top), F(zNear), F(zFar)}),
         [=](GL11& g) { g.glFrustumf(left, right, bottom, top, zNear, zFar); });
}
void RecordingGL11::glHint(int32_t target, int32_t mode) {
    call(line("glHint", {E(target), E(mode)}), [=](GL11& g) { g.glHint(target, mode); });
}
void RecordingGL11::glLightfv(int32_t light, int32_t pname, const float* params) {
    // lightValues bounds the read: a POSITION prints four numbers, a SPOT_DIRECTION three.
    call(line("glLightfv", {E(light), E(pname), floats(params, lightValues(pname))}),
         [=](GL11& g) { g.glLightfv(light, pname, params); });
}
void RecordingGL11::glLoadIdentity() {
    call("glLoadIdentity()", [](GL11& g) { g.glLoadIdentity(); });
}
void RecordingGL11::glMatrixMode(int32_t mode) {
    call(line("glMatrixMode", {E(mode)}), [=](GL11& g) { g.glMatrixMode(mode); });
}
void RecordingGL11::glMultMatrixf(const float* m) {
    // All 16 values print in memory order, which GL takes as column by column, so the translation
    // is in the 13th to 15th.
    call(line("glMultMatrixf", {floats(m, 16)}), [=](GL11& g) { g.glMultMatrixf(m); });
}
void RecordingGL11::glNormalPointer(int32_t type, int32_t stride, const void* pointer) {
    call(line("glNormalPointer", {E(type), I(stride), P(pointer)}),
         [=](GL11& g) { g.glNormalPointer(type, stride, pointer); });
}
void RecordingGL11::glOrthof(float left, float right, float bottom, float top, float zNear, float zFar) {
    call(line("glOrthof", {F(left), F(right), F(bottom), F(top), F(zNear), F(zFar)}),
         [=](GL11& g) { g.glOrthof(left, right, bottom, top, zNear, zFar); });
}
void RecordingGL11::glPixelStorei(int32_t pname, int32_t param) {
    call(line("glPixelStorei", {E(pname), I(param)}), [=](GL11& g) { g.glPixelStorei(pname, param); });
}
void RecordingGL11::glPolygonOffset(float factor, float units) {
    call(line("glPolygonOffset", {F(factor), F(units)}), [=](GL11& g) { g.glPolygonOffset(factor, units); });
}
void RecordingGL11::glPopMatrix() {
    call("glPopMatrix()", [](GL11& g) { g.glPopMatrix(); });
}
void RecordingGL11::glPushMatrix() {
    call("glPushMatrix()", [](GL11& g) { g.glPushMatrix(); });
}
void RecordingGL11::glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                 int32_t type, void* pixels) {
    // The pixels pointer is left out of the line because it is an output. Without a target the
    // caller's buffer stays untouched.
    call(line("glReadPixels", {I(x), I(y), I(width), I(height), E(format), E(type)}),
         [=](GL11& g) { g.glReadPixels(x, y, width, height, format, type, pixels); });
}
void RecordingGL11::glRotatef(float angle, float x, float y, float z) {
    call(line("glRotatef", {F(angle), F(x), F(y), F(z)}), [=](GL11& g) { g.glRotatef(angle, x, y, z); });
}
void RecordingGL11::glScalef(float x, float y, float z) {
    call(line("glScalef", {F(x), F(y), F(z)}), [=](GL11& g) { g.glScalef(x, y, z); });
}
void RecordingGL11::glShadeModel(int32_t mode) {
    call(line("glShadeModel", {E(mode)}), [=](GL11& g) { g.glShadeModel(mode); });
}
void RecordingGL11::glTexCoordPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    call(line("glTexCoordPointer", {I(size), E(type), I(stride), P(pointer)}),
         [=](GL11& g) { g.glTexCoordPointer(size, type, stride, pointer); });
}
void RecordingGL11::glTexEnvf(int32_t target, int32_t pname, float param) {
    // The parameter is a float even when it carries an enum, so 0x2100 appears as "8448".
    call(line("glTexEnvf", {E(target), E(pname), F(param)}),
         [=](GL11& g) { g.glTexEnvf(target, pname, param); });
}
void RecordingGL11::glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                 int32_t height, int32_t border, int32_t format, int32_t type,
                                 const void* pixels) {
    // Null pixels print as "0": the texture gets its storage but no image yet.
    call(line("glTexImage2D", {E(target), I(level), E(internalformat), I(width), I(height), I(border),
                               E(format), E(type), P(pixels)}),
         [=](GL11& g) {
             g.glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
         });
}
void RecordingGL11::glTexParameterx(int32_t target, int32_t pname, int32_t param) {
    // The value prints in hex, unlike in glPixelStorei, because filter and wrap settings are
    // enums.
    call(line("glTexParameterx", {E(target), E(pname), E(param)}),
         [=](GL11& g) { g.glTexParameterx(target, pname, param); });
}
void RecordingGL11::glTranslatef(float x, float y, float z) {
    call(line("glTranslatef", {F(x), F(y), F(z)}), [=](GL11& g) { g.glTranslatef(x, y, z); });
}
void RecordingGL11::glVertexPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) {
    call(line("glVertexPointer", {I(size), E(type), I(stride), P(pointer)}),
         [=](GL11& g) { g.glVertexPointer(size, type, stride, pointer); });
}
void RecordingGL11::glViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    call(line("glViewport", {I(x), I(y), I(width), I(height)}),
         [=](GL11& g) { g.glViewport(x, y, width, height); });
}

}  // namespace platform
