#include "platform/DamagedFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/Format.h"
#include "platform/Log.h"

namespace platform {

namespace {

// More damaged copies of one file than anyone keeps; the search for a free name ends there.
constexpr int kMaxCopies = 10000;

bool taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// rename that fails with EEXIST instead of replacing what is at `to`.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: the name was free when it was looked at.
    if (taken(to)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

}  // namespace

int setAsideDamaged(const std::string& path, const std::string& why,
                    const std::vector<std::string>& companions) {
    for (int n = 0; n < kMaxCopies; ++n) {
        const std::string aside = n == 0 ? path + ".damaged" : core::msg(path, ".damaged.", n);
        bool free = !taken(aside);
        for (const std::string& suffix : companions) free = free && !taken(aside + suffix);
        if (!free) continue;
        if (renameNoReplace(path, aside) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        for (const std::string& suffix : companions) {
            const std::string from = path + suffix, to = aside + suffix;
            if (renameNoReplace(from, to) != 0 && errno != ENOENT) return errno;
        }
        log::write(core::msg(path, ": ", why, "; set aside as ", aside));
        return 0;
    }
    return EEXIST;
}

}  // namespace platform
