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

// After an open of `path` failed: a socket cannot be opened at all (ENXIO), a FIFO put there since
// has no reader, a link is refused (ELOOP) when `followLinks` is false; each is not a regular
// file, which the name's status tells. errno is kept.
void checkFailedOpen(const std::string& path, bool followLinks, bool& notRegular) {
    const int err = errno;
    struct stat st {};
    const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc == 0 && !S_ISREG(st.st_mode)) notRegular = true;
    errno = err;
}

}  // namespace

int openRegularFile(const std::string& path, struct stat& st, bool& notRegular) {
    notRegular = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        checkFailedOpen(path, true, notRegular);
        return -1;
    }
    return keepRegular(fd, st, notRegular);
}

int openRegularFileForWriting(const std::string& path, bool append, bool& notRegular) {
    notRegular = false;
    // Checked by name first, so that a device is not even opened and a link not followed (one
    // to nothing would create a file wherever it points); then by the open descriptor.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        notRegular = true;
        return -1;
    }
    const int fd =
        ::open(path.c_str(),
               O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | (append ? O_APPEND : 0), 0666);
    if (fd < 0) {
        checkFailedOpen(path, false, notRegular);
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

int writeWhole(int fd, const uint8_t* bytes, std::size_t size, const WriteCall& write) {
    while (size > 0) {
        const int64_t w = write ? write(fd, bytes, size) : ::write(fd, bytes, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing would be asked again for good.
        if (w == 0) return EIO;
        bytes += w;
        size -= static_cast<std::size_t>(w);
    }
    return 0;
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
