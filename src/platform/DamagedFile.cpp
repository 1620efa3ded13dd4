#include "platform/DamagedFile.h"

#include <cerrno>
#include <cstdio>

#include "base/Format.h"
#include "platform/Log.h"

namespace platform {

int setAsideDamaged(const std::string& path, const std::string& why,
                    const std::vector<std::string>& companions) {
    const std::string aside = path + ".damaged";
    if (std::rename(path.c_str(), aside.c_str()) != 0) return errno;
    for (const std::string& suffix : companions) {
        const std::string from = path + suffix, to = aside + suffix;
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) return errno;
    }
    log::write(core::msg(path, ": ", why, "; set aside as ", aside));
    return 0;
}

}  // namespace platform
