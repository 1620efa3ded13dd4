#include "platform/AlsaErrors.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::alsa {

namespace {
// The signature of snd_lib_error_handler_t; ALSA is looked up at run time as SDL does, so the
// build needs no ALSA headers and a machine without the library runs as before.
using ErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                              ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

extern "C" void dropError(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void silenceLibraryErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: SDL loads the same library and its handler must stay ours.
        void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
        if (set) set(&dropError);
    });
}

}  // namespace platform::alsa
