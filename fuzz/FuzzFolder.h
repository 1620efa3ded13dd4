#pragma once
// The scratch resource folder of a fuzzer that reads files: made on the first call, with the
// resource root pointing at it and the debug log off.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Files.h"

namespace fuzzsupport {

// A new folder named after `tag`, in memory where the system has such a folder: fuzzers write
// every input and read it again, which on a busy disk waits for it. A run that ends (rather than
// crashes) removes it.
inline std::string scratchFolder(const char* tag) {
    struct stat st {};
    const char* base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/vortana-fuzz-" + tag + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) abort();
    struct Removal {
        std::vector<std::string> folders;
        ~Removal() {
            std::error_code ec;
            for (const std::string& f : folders) std::filesystem::remove_all(f, ec);
        }
    };
    static Removal removal;
    removal.folders.push_back(tmpl);
    return tmpl;
}

// `tag` names the folder; it is made once per run, so later calls get the same folder.
inline const std::string& resourceFolder(const char* tag) {
    static const std::string dir = [tag] {
        std::string tmpl = scratchFolder(tag);
        debug::Debug::setEnabled(false);
        platform::Files::setResourceRoot(tmpl);
        return tmpl;
    }();
    return dir;
}

// What an input made goes with it (resources, the keys of messages logged once), so the fuzzer
// sees no growth to check for leaks and nothing piles up over a long run.
inline void releaseInput() {
    core::RM::reset();
    debug::Debug::Debug_globalStaticDestroy();
    debug::Debug::Debug_globalStaticCreate();
}

inline void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace fuzzsupport
