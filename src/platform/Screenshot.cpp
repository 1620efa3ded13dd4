#include "platform/Screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Format.h"
#include "platform/Log.h"
#include "platform/PngWriter.h"

namespace platform {

bool Screenshot::checkWritable(std::string& error) const {
    struct stat st {};
    // The name itself, not what a link there names: a link is never written through.
    if (::lstat(mPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = core::msg("screenshot: cannot write ", mPath, ": it is a folder");
            return false;
        }
        // A FIFO would hold the write at exit for good, a device would take the picture nowhere,
        // a link would overwrite the file it names.
        if (!S_ISREG(st.st_mode)) {
            error = core::msg("screenshot: cannot write ", mPath, ": not a regular file");
            return false;
        }
        if (::access(mPath.c_str(), W_OK) != 0) {
            error = core::msg("screenshot: cannot write ", mPath, ": ", std::strerror(errno));
            return false;
        }
        return true;
    }
    int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = core::msg("screenshot: cannot write ", mPath, ": ", std::strerror(errno));
        return false;
    }
    ::close(fd);
    ::unlink(mPath.c_str());
    return true;
}

bool Screenshot::write(const FrameStore& frames, std::string& error) const {
    std::optional<Frame> frame = frames.latest();
    if (!frame) {
        log::write(core::msg("screenshot: no frame was presented; nothing written to ", mPath));
        return true;
    }
    return PngWriter::write(mPath, *frame, error);
}

}  // namespace platform
