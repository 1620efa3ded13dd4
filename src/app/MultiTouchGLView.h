#pragma once
// The game's GL view: turns the platform's touch sets into the canvas's multitap events.
#include "platform/GLView.h"
#include "platform/Touch.h"

class MultiTouchGLView : public platform::GLView {
  public:
    using platform::GLView::GLView;
    // Main thread: every touch of the set, in order, under one hold of the input lock; each keeps
    // the time the platform stamped on it, its point truncated toward zero.
    static void processTouches(const platform::TouchSet& touches);
};
