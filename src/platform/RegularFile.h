#pragma once
// Opening a file that is read whole, or written: only a regular file is taken. A FIFO would block
// the open (and then the read or write) for good, and a device such as /dev/zero never ends.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The file descriptor of `path` opened for reading, with its status in `st`; -1 with errno set
// when it cannot be opened or inspected, and -1 with `notRegular` set when it opened as anything
// but a regular file (a socket among them). The open never waits on the other end of a FIFO.
int openRegularFile(const std::string& path, struct stat& st, bool& notRegular);

// The file descriptor of `path` opened for writing, created when missing: with `append` at its end,
// otherwise emptied once it is known to be a regular file. -1 with errno set when it cannot be
// opened, and -1 with `notRegular` set when anything but a regular file is in its place, a link
// too, even one to a regular file or to nothing (nothing is opened then, or it is closed
// unwritten). The open never waits on the other end of a FIFO, and never follows a link.
int openRegularFileForWriting(const std::string& path, bool append, bool& notRegular);

// Stands in for the system's write(2) (tests inject failures).
using WriteCall = std::function<int64_t(int fd, const uint8_t* bytes, std::size_t size)>;

// Writes all `size` bytes to `fd`, again after an interrupted or short write: 0, or the errno of
// the write that failed. `write` defaults to the system's.
int writeWhole(int fd, const uint8_t* bytes, std::size_t size, const WriteCall& write = {});

// Reads up to `size` bytes of `fd` into `out` (fewer when the file shrank meanwhile); false with
// errno set on a read error.
bool readOpenedFile(int fd, int64_t size, std::vector<uint8_t>& out);

// The whole regular file at `path` as text, at most `maxBytes` long; nothing, with `why` ("not a
// regular file", "larger than N bytes" or the system's reason), when it cannot be had.
std::optional<std::string> readRegularText(const std::string& path, int64_t maxBytes, std::string& why);

}  // namespace platform
