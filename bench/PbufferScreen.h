#pragma once
// The device screen of the GL benchmarks: the shell's EGL device with a 480 x 320 pbuffer and the
// renderer's EGL binding over it; `error` says why when there is none.
#include <memory>
#include <string>

#include "platform/EGL10.h"
#include "platform/EglBinding.h"
#include "platform/EglDevice.h"
#include "platform/GLView.h"

namespace benchsupport {

struct PbufferScreen {
    std::shared_ptr<platform::EglDevice> device;
    std::shared_ptr<platform::GLView> view;
    std::shared_ptr<platform::EglBinding> binding;
    std::string error;
    PbufferScreen() {
        device = platform::EglDevice::create(error);
        if (!device) return;
        view = std::make_shared<platform::GLView>(device, 480, 320);
        if (!view->setupBuffers()) {
            error = "no 480x320 pbuffer";
            return;
        }
        binding = std::make_shared<platform::EglBinding>(
            device, [v = view] { return v; }, [this](const std::string& m) { error = m; });
    }
    ~PbufferScreen() {
        platform::EGL10::setEGL(nullptr);
        if (device) device->releaseCurrent();
    }
    PbufferScreen(const PbufferScreen&) = delete;
    PbufferScreen& operator=(const PbufferScreen&) = delete;
};

}  // namespace benchsupport
