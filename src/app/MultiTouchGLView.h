#pragma once
// The game's GL view: clears every framebuffer it makes to opaque black, so the first frame the
// game sees starts out black.
#include "platform/GLView.h"

class MultiTouchGLView : public platform::GLView {
public:
    using platform::GLView::GLView;
    bool createFramebuffer() override;
};
