#pragma once
// The landscape-only view controller, used only when the processor-class query answers true,
// which it never does on this machine.
#include <memory>

#include "platform/GLView.h"

class GLViewController {
  public:
    std::shared_ptr<platform::GLView> cachedView;
    std::shared_ptr<platform::GLView> view;

    void loadView() {
        if (cachedView) view = cachedView;
    }
    // Only the two landscape orientations (3 and 4).
    static bool shouldAutorotateToInterfaceOrientation(int orientation) {
        return orientation == 3 || orientation == 4;
    }
};
