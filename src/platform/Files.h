#pragma once
// Files packaged with the application: the resource folder. Names are the game's ("/res.bin",
// "/r12.bin"): one leading "/" means the folder itself; nothing outside it can be named.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Types.h"
#include "platform/InputStream.h"

namespace platform {

class Files {
  public:
    // The folder resource names are relative to (default "build/data").
    static void setResourceRoot(std::string dir);
    static std::string resourceRoot();

    // The file's path under the resource folder, or nullopt when the name is refused: empty, an
    // absolute path after the leading "/", a ".." component, or a NUL character.
    static std::optional<std::string> resourcePath(std::string_view name);

    // The whole file, or nullopt when the name is refused or there is no such regular file.
    static std::optional<std::vector<uint8_t>> readResource(std::string_view name);
    static std::optional<std::vector<uint8_t>> readResource(const core::String& name);
    // Why readResource gave nothing for `name`: "missing", "not a regular file" (a FIFO or a
    // device is never read) or "unreadable".
    static std::string whyUnreadable(const core::String& name);

    // A stream over the file, or null as readResource.
    static std::shared_ptr<InputStream> openResource(std::string_view name);
    static std::shared_ptr<InputStream> openResource(const core::String& name);
};

}  // namespace platform
