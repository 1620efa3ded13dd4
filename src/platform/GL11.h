/*
 * Declares an abstract interface with no data of its own, plus the integer constants that callers
 * pass to it. A caller works through a GL11 reference and takes argument values from platform::gl,
 * while the implementation behind the reference carries out or records the call. GL is a state
 * machine: bindings, matrix mode, enables and array pointers stay in force until changed. The
 * order of calls is therefore part of their meaning, and an implementation has to keep it.
 */
#pragma once
// The OpenGL ES 1.1 command set as the game's renderer calls it: one virtual operation per GL
// call, under the call's own name, so the real library and a recording twin can stand behind
// it. Enums and bit masks are plain ints, names unsigned ints, GLfixed an int, GLboolean a bool.
// The GL enum values live in platform::gl below, so no code outside the platform includes the
// system GL header.
#include <cstdint>
#include <string>

namespace platform {

// The operations are pure virtual, so one added here must be defined in each implementation before
// that implementation can be instantiated.
class GL11 {
  public:
    // Virtual so that deleting an implementation through a GL11 pointer runs the implementation's
    // own destructor.
    virtual ~GL11() = default;

    // Selects the unit that later glBindTexture and glTexEnvf calls change. The unit for
    // glTexCoordPointer is separate state, set by glClientActiveTexture, so multitexturing code
    // has to switch both.
    virtual void glActiveTexture(int32_t texture) = 0;
    // Buffer 0 unbinds. While another buffer is bound to ARRAY_BUFFER, the gl*Pointer calls take
    // their pointer as a byte offset into it, so a binding left over changes what a later
    // client-memory pointer means.
    virtual void glBindBuffer(int32_t target, uint32_t buffer) = 0;
    virtual void glBindTexture(int32_t target, uint32_t texture) = 0;
    virtual void glBlendFunc(int32_t sfactor, int32_t dfactor) = 0;
    // The size is in bytes; null data reserves the storage and leaves its contents undefined.
    virtual void glBufferData(int32_t target, intptr_t size, const void* data, int32_t usage) = 0;
    virtual void glClear(int32_t mask) = 0;
    virtual void glClearColor(float red, float green, float blue, float alpha) = 0;
    virtual void glClientActiveTexture(int32_t texture) = 0;
    virtual void glColor4f(float red, float green, float blue, float alpha) = 0;
    virtual void glColorMask(bool red, bool green, bool blue, bool alpha) = 0;
    // With no array buffer bound, GL keeps the address and reads the memory at draw time, so the
    // array must outlive the draw calls that use it. This holds for the other gl*Pointer calls
    // too.
    virtual void glColorPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) = 0;
    // imageSize is the byte count of data and must agree with the format and dimensions. ETC1
    // stores 8 bytes per 4x4 block, rounded up to whole blocks: 6x6 pixels need 2 x 2 blocks, so
    // 32 bytes.
    virtual void glCompressedTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                                        int32_t height, int32_t border, int32_t imageSize,
                                        const void* data) = 0;
    virtual void glCopyTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t x, int32_t y,
                                  int32_t width, int32_t height, int32_t border) = 0;
    virtual void glDeleteBuffers(int32_t n, const uint32_t* buffers) = 0;
    virtual void glDeleteTextures(int32_t n, const uint32_t* textures) = 0;
    virtual void glDepthFunc(int32_t func) = 0;
    virtual void glDepthMask(bool flag) = 0;
    virtual void glDisable(int32_t cap) = 0;
    virtual void glDisableClientState(int32_t array) = 0;
    virtual void glDrawArrays(int32_t mode, int32_t first, int32_t count) = 0;
    // With a buffer bound to ELEMENT_ARRAY_BUFFER, indices is a byte offset into it, not an
    // address.
    virtual void glDrawElements(int32_t mode, int32_t count, int32_t type, const void* indices) = 0;
    virtual void glEnable(int32_t cap) = 0;
    virtual void glEnableClientState(int32_t array) = 0;
    virtual void glFinish() = 0;
    virtual void glFlush() = 0;
    // Multiplies the current matrix instead of replacing it, so a fresh projection needs
    // glLoadIdentity first. Both zNear and zFar must be positive.
    virtual void glFrustumf(float left, float right, float bottom, float top, float zNear, float zFar) = 0;
    // Writes n names, so textures must have room for n elements.
    virtual void glGenTextures(int32_t n, uint32_t* textures) = 0;
    // Reading an error also clears it. A caller that wants to blame one GL call has to drain older
    // errors first, until NO_ERROR comes back.
    virtual int32_t glGetError() = 0;
    // Empty when GL has no such string.
    virtual std::string glGetString(int32_t name) = 0;
    virtual void glHint(int32_t target, int32_t mode) = 0;
    // The number of floats read depends on pname: four for AMBIENT, DIFFUSE, SPECULAR and
    // POSITION, three for SPOT_DIRECTION. POSITION is transformed by the modelview matrix current
    // at the call, so it must be set after the camera transform if the light is fixed in the
    // world.
    virtual void glLightfv(int32_t light, int32_t pname, const float* params) = 0;
    virtual void glLoadIdentity() = 0;
    virtual void glMatrixMode(int32_t mode) = 0;
    // Reads 16 floats in column-major order, which puts a translation in m[12] to m[14].
    virtual void glMultMatrixf(const float* m) = 0;
    virtual void glNormalPointer(int32_t type, int32_t stride, const void* pointer) = 0;
    virtual void glOrthof(float left, float right, float bottom, float top, float zNear, float zFar) = 0;
    // Alignment pads the start of each pixel row: an RGB row of 5 pixels is 15 bytes, and under
    // alignment 4 the next row starts at byte 16.
    virtual void glPixelStorei(int32_t pname, int32_t param) = 0;
    virtual void glPolygonOffset(float factor, float units) = 0;
    virtual void glPopMatrix() = 0;
    virtual void glPushMatrix() = 0;
    // Rows arrive bottom first, and PACK_ALIGNMENT decides their padding, which the pixels buffer
    // must have room for.
    virtual void glReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                              int32_t type, void* pixels) = 0;
    virtual void glRotatef(float angle, float x, float y, float z) = 0;
    virtual void glScalef(float x, float y, float z) = 0;
    virtual void glShadeModel(int32_t mode) = 0;
    virtual void glTexCoordPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) = 0;
    // Enum values travel as floats here: MODULATE (0x2100) is passed as 8448.0f.
    virtual void glTexEnvf(int32_t target, int32_t pname, float param) = 0;
    // Null pixels allocate the level without defining its contents.
    virtual void glTexImage2D(int32_t target, int32_t level, int32_t internalformat, int32_t width,
                              int32_t height, int32_t border, int32_t format, int32_t type,
                              const void* pixels) = 0;
    // Enum parameters such as LINEAR are passed as they are, without the 65536 scaling of
    // fixed-point numbers.
    virtual void glTexParameterx(int32_t target, int32_t pname, int32_t param) = 0;
    virtual void glTranslatef(float x, float y, float z) = 0;
    virtual void glVertexPointer(int32_t size, int32_t type, int32_t stride, const void* pointer) = 0;
    virtual void glViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

// The GL enum values the renderer uses (the real binding checks each against the system header).
namespace gl {
constexpr int32_t NO_ERROR = 0;
constexpr int32_t EXTENSIONS = 0x1F03;
constexpr int32_t INVALID_ENUM = 0x0500;
constexpr int32_t INVALID_VALUE = 0x0501;
constexpr int32_t INVALID_OPERATION = 0x0502;
constexpr int32_t STACK_OVERFLOW = 0x0503;
constexpr int32_t STACK_UNDERFLOW = 0x0504;
constexpr int32_t OUT_OF_MEMORY = 0x0505;

// Bits for glClear, joined with OR: depth and colour together make 0x4100.
constexpr int32_t DEPTH_BUFFER_BIT = 0x0100;
constexpr int32_t COLOR_BUFFER_BIT = 0x4000;

constexpr int32_t POINTS = 0x0000;
constexpr int32_t LINES = 0x0001;
constexpr int32_t TRIANGLES = 0x0004;
constexpr int32_t TRIANGLE_STRIP = 0x0005;

constexpr int32_t FOG_HINT = 0x0C54;
constexpr int32_t FASTEST = 0x1101;
constexpr int32_t NICEST = 0x1102;

constexpr int32_t CULL_FACE = 0x0B44;
constexpr int32_t LIGHTING = 0x0B50;
constexpr int32_t DEPTH_TEST = 0x0B71;
constexpr int32_t ALPHA_TEST = 0x0BC0;
constexpr int32_t DITHER = 0x0BD0;
constexpr int32_t BLEND = 0x0BE2;
constexpr int32_t TEXTURE_2D = 0x0DE1;
constexpr int32_t POLYGON_OFFSET_FILL = 0x8037;
constexpr int32_t RESCALE_NORMAL = 0x803A;
constexpr int32_t NORMALIZE = 0x0BA1;
constexpr int32_t FOG = 0x0B60;
constexpr int32_t POINT_SPRITE_OES = 0x8861;
constexpr int32_t COORD_REPLACE_OES = 0x8862;

constexpr int32_t VERTEX_ARRAY = 0x8074;
constexpr int32_t NORMAL_ARRAY = 0x8075;
constexpr int32_t COLOR_ARRAY = 0x8076;
constexpr int32_t TEXTURE_COORD_ARRAY = 0x8078;

constexpr int32_t BYTE = 0x1400;
constexpr int32_t UNSIGNED_BYTE = 0x1401;
constexpr int32_t SHORT = 0x1402;
constexpr int32_t UNSIGNED_SHORT = 0x1403;
constexpr int32_t FLOAT = 0x1406;
// 16.16 fixed point: 65536 stands for 1.0.
constexpr int32_t FIXED = 0x140C;

constexpr int32_t MODELVIEW = 0x1700;
constexpr int32_t PROJECTION = 0x1701;
constexpr int32_t TEXTURE = 0x1702;

constexpr int32_t FLAT = 0x1D00;
constexpr int32_t SMOOTH = 0x1D01;

constexpr int32_t NEVER = 0x0200;
constexpr int32_t LESS = 0x0201;
constexpr int32_t EQUAL = 0x0202;
constexpr int32_t LEQUAL = 0x0203;
constexpr int32_t ALWAYS = 0x0207;

constexpr int32_t ZERO = 0;
constexpr int32_t ONE = 1;
constexpr int32_t SRC_COLOR = 0x0300;
constexpr int32_t ONE_MINUS_SRC_COLOR = 0x0301;
constexpr int32_t SRC_ALPHA = 0x0302;
constexpr int32_t ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr int32_t DST_ALPHA = 0x0304;
constexpr int32_t ONE_MINUS_DST_ALPHA = 0x0305;
constexpr int32_t DST_COLOR = 0x0306;
constexpr int32_t ONE_MINUS_DST_COLOR = 0x0307;

// The same number as COLOR_BUFFER_BIT, as ZERO is the same as POINTS. A value can be named only
// together with the parameter it was passed for.
constexpr int32_t LIGHT0 = 0x4000;
constexpr int32_t AMBIENT = 0x1200;
constexpr int32_t DIFFUSE = 0x1201;
constexpr int32_t SPECULAR = 0x1202;
constexpr int32_t POSITION = 0x1203;
constexpr int32_t SPOT_DIRECTION = 0x1204;

constexpr int32_t ALPHA = 0x1906;
constexpr int32_t RGB = 0x1907;
constexpr int32_t RGBA = 0x1908;
constexpr int32_t LUMINANCE = 0x1909;
constexpr int32_t LUMINANCE_ALPHA = 0x190A;
constexpr int32_t UNSIGNED_SHORT_4_4_4_4 = 0x8033;
constexpr int32_t UNSIGNED_SHORT_5_5_5_1 = 0x8034;
constexpr int32_t UNSIGNED_SHORT_5_6_5 = 0x8363;

constexpr int32_t UNPACK_ALIGNMENT = 0x0CF5;
constexpr int32_t PACK_ALIGNMENT = 0x0D05;

constexpr int32_t TEXTURE_ENV = 0x2300;
constexpr int32_t TEXTURE_ENV_MODE = 0x2200;
constexpr int32_t MODULATE = 0x2100;
constexpr int32_t DECAL = 0x2101;
constexpr int32_t REPLACE = 0x1E01;
constexpr int32_t COMBINE = 0x8570;
constexpr int32_t COMBINE_RGB = 0x8571;
constexpr int32_t RGB_SCALE = 0x8573;
constexpr int32_t PRIMARY_COLOR = 0x8577;
constexpr int32_t PREVIOUS = 0x8578;
constexpr int32_t SRC0_RGB = 0x8580;
constexpr int32_t SRC1_RGB = 0x8581;
constexpr int32_t DOT3_RGB = 0x86AE;

constexpr int32_t TEXTURE_MAG_FILTER = 0x2800;
constexpr int32_t TEXTURE_MIN_FILTER = 0x2801;
constexpr int32_t TEXTURE_WRAP_S = 0x2802;
constexpr int32_t TEXTURE_WRAP_T = 0x2803;
constexpr int32_t NEAREST = 0x2600;
constexpr int32_t LINEAR = 0x2601;
// The mipmap filters are valid for minification only, and need a complete mipmap chain for the
// texture to be sampled.
constexpr int32_t NEAREST_MIPMAP_NEAREST = 0x2700;
constexpr int32_t LINEAR_MIPMAP_NEAREST = 0x2701;
constexpr int32_t NEAREST_MIPMAP_LINEAR = 0x2702;
constexpr int32_t LINEAR_MIPMAP_LINEAR = 0x2703;
constexpr int32_t REPEAT = 0x2901;
constexpr int32_t CLAMP_TO_EDGE = 0x812F;

constexpr int32_t TEXTURE0 = 0x84C0;
constexpr int32_t TEXTURE1 = 0x84C1;

constexpr int32_t ARRAY_BUFFER = 0x8892;
constexpr int32_t ELEMENT_ARRAY_BUFFER = 0x8893;
constexpr int32_t STATIC_DRAW = 0x88E4;
constexpr int32_t DYNAMIC_DRAW = 0x88E8;

// Compressed formats named by the texture loaders; this machine's GL accepts only ETC1 and the
// paletted ones.
constexpr int32_t PALETTE4_RGB8_OES = 0x8B90;
// The data begins with a palette of 256 RGB entries, 768 bytes, followed by one index byte per
// pixel: a 64x64 level takes 768 + 4096 = 4864 bytes.
constexpr int32_t PALETTE8_RGB8_OES = 0x8B95;
constexpr int32_t ETC1_RGB8_OES = 0x8D64;
constexpr int32_t COMPRESSED_RGB_PVRTC_4BPPV1_IMG = 0x8C00;
constexpr int32_t COMPRESSED_RGB_PVRTC_2BPPV1_IMG = 0x8C01;
constexpr int32_t COMPRESSED_RGBA_PVRTC_4BPPV1_IMG = 0x8C02;
constexpr int32_t COMPRESSED_RGBA_PVRTC_2BPPV1_IMG = 0x8C03;
constexpr int32_t ATC_RGB_AMD = 0x8C92;
constexpr int32_t ATC_RGBA_EXPLICIT_ALPHA_AMD = 0x8C93;
constexpr int32_t ATC_RGBA_INTERPOLATED_ALPHA_AMD = 0x87EE;
constexpr int32_t COMPRESSED_RGB_S3TC_DXT1_EXT = 0x83F0;
constexpr int32_t COMPRESSED_RGBA_S3TC_DXT5_EXT = 0x83F3;
}  // namespace gl

}  // namespace platform
