#pragma once
// A socket's name in the file system, for the tests of what the game finds at a file's name.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace testsupport {

// Binds a socket at `path` (shorter than 108 bytes) and closes it: the name stays as a socket
// file that nothing listens on. False when it cannot be made.
inline bool makeSocketFile(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

}  // namespace testsupport
