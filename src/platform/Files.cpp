/*
 * Turns resource names into paths under a configurable root and reads whole files into memory. The
 * readers go through resourcePath(), which refuses names that would step out of the root, and
 * openResource() wraps the bytes in a stream, so no file stays open behind it. The root is shared
 * by all threads and guarded by a mutex.
 */
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/RegularFile.h"

namespace platform {

namespace {
std::mutex gRootLock;
std::string gRoot = "build/data";

// Larger files are not resources of ours; refusing them keeps a bad path from filling memory.
constexpr int64_t MAX_RESOURCE_FILE = int64_t{1} << 30;
}  // namespace

void Files::setResourceRoot(std::string dir) {
    std::lock_guard<std::mutex> lock(gRootLock);
    gRoot = std::move(dir);
}

std::string Files::resourceRoot() {
    std::lock_guard<std::mutex> lock(gRootLock);
    return gRoot;
}

std::optional<std::string> Files::resourcePath(std::string_view name) {
    // A NUL would end the path early at the C calls, so the file opened would differ from the name
    // checked.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        // Compares whole components: "a/../b" is refused, while "a..b" passes.
        if (name.substr(start, end - start) == "..") return std::nullopt;
        start = end + 1;
    }
    std::string root = resourceRoot();
    // With an empty root, the slash added below would otherwise make the path start at the
    // filesystem root.
    if (root.empty()) root = ".";
    if (root.back() != '/') root.push_back('/');
    return root + std::string(name);
}

std::optional<std::vector<uint8_t>> Files::readResource(std::string_view name) {
    auto path = resourcePath(name);
    if (!path) return std::nullopt;
    struct stat st {};
    bool notRegular = false;
    const int fd = openRegularFile(*path, st, notRegular);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    // The size is tested before anything is read, and the descriptor is closed whether or not the
    // read succeeds.
    const bool read = st.st_size <= MAX_RESOURCE_FILE && readOpenedFile(fd, st.st_size, bytes);
    ::close(fd);
    if (!read) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> Files::readResource(const core::String& name) {
    return readResource(core::toUtf8(name));
}

std::string Files::whyUnreadable(const core::String& name) {
    auto path = resourcePath(core::toUtf8(name));
    struct stat st {};
    // A refused name is reported as missing too. What remains is a regular file that could not be
    // read, or one over the size limit.
    if (!path || ::stat(path->c_str(), &st) != 0) return "missing";
    return S_ISREG(st.st_mode) ? "unreadable" : "not a regular file";
}

std::shared_ptr<InputStream> Files::openResource(std::string_view name) {
    auto bytes = readResource(name);
    if (!bytes) return nullptr;
    return std::make_shared<ByteArrayInputStream>(std::move(*bytes));
}

std::shared_ptr<InputStream> Files::openResource(const core::String& name) {
    // Check for NUL before the conversion, which would keep it.
    if (name.find(u'\0') != core::String::npos) return nullptr;
    return openResource(core::toUtf8(name));
}

}  // namespace platform
