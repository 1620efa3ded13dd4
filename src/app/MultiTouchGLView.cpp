#include "app/MultiTouchGLView.h"

#include <GLES/gl.h>

bool MultiTouchGLView::createFramebuffer() {
    if (!platform::GLView::createFramebuffer()) return false;
    if (!makeCurrent()) return false;
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    // The game thread makes the context current for its frames; it may be current on one
    // thread only.
    releaseCurrent();
    return true;
}
