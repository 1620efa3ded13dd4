#pragma once
// The scratch resource folder of a fuzzer that reads files: made under /tmp on the first call,
// with the resource root pointing at it and the debug log off.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "debug/Debug.h"
#include "platform/Files.h"

namespace fuzzsupport {

// `tag` names the folder; it is made once per run, so later calls get the same folder.
inline const std::string& resourceFolder(const char* tag) {
    static const std::string dir = [tag] {
        std::string tmpl = std::string("/tmp/vortana-fuzz-") + tag + "-XXXXXX";
        if (!mkdtemp(tmpl.data())) abort();
        debug::Debug::setEnabled(false);
        platform::Files::setResourceRoot(tmpl);
        return tmpl;
    }();
    return dir;
}

inline void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzzsupport
