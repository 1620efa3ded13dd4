#include "platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Keeps `fd`, opened non-blocking, when it is a regular file (its status in `st`) and makes its
// reads and writes block again; otherwise closes it and answers -1, errno kept or `notRegular` set.
int keepRegular(int fd, struct stat& st, bool& notRegular) {
    // The descriptor's own status, not the name's: the file cannot be swapped in between.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        notRegular = true;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int openRegularFile(const std::string& path, struct stat& st, bool& notRegular) {
    notRegular = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    return keepRegular(fd, st, notRegular);
}

int openRegularFileForWriting(const std::string& path, bool append, bool& notRegular) {
    notRegular = false;
    // Checked by name first, so that a device is not even opened; then by the open descriptor.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        notRegular = true;
        return -1;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        // A FIFO put there since has no reader, which a non-blocking open refuses (ENXIO).
        const int err = errno;
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) notRegular = true;
        errno = err;
        return -1;
    }
    if (keepRegular(fd, st, notRegular) < 0) return -1;
    if (!append && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool readOpenedFile(int fd, int64_t size, std::vector<uint8_t>& out) {
    out.assign(static_cast<std::size_t>(size), 0);
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t r = ::read(fd, out.data() + got, out.size() - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return true;
}

std::optional<std::string> readRegularText(const std::string& path, int64_t maxBytes, std::string& why) {
    struct stat st {};
    bool notRegular = false;
    const int fd = openRegularFile(path, st, notRegular);
    if (fd < 0) {
        why = notRegular ? "not a regular file" : std::strerror(errno);
        return std::nullopt;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    const bool ok = readOpenedFile(fd, st.st_size, bytes);
    const int err = errno;
    ::close(fd);
    if (!ok) {
        why = std::strerror(err);
        return std::nullopt;
    }
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace platform
