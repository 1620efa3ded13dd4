#include "platform/Files.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>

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
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return std::nullopt;
        start = end + 1;
    }
    std::string root = resourceRoot();
    if (root.empty()) root = ".";
    if (root.back() != '/') root.push_back('/');
    return root + std::string(name);
}

std::optional<std::vector<uint8_t>> Files::readResource(std::string_view name) {
    auto path = resourcePath(name);
    if (!path) return std::nullopt;
    std::FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return std::nullopt;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_RESOURCE_FILE) {
        std::fclose(f);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    bytes.resize(got);  // a file that shrank while read gives what was there
    return bytes;
}

std::optional<std::vector<uint8_t>> Files::readResource(const core::String& name) {
    return readResource(core::toUtf8(name));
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
