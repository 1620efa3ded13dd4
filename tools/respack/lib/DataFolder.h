#pragma once
// Finds the entries of a built data folder wherever the pack places them: in the pack, in a file
// of its own or in a sub-pack. Each file is read and walked once.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Dump.h"

namespace respack {

class DataFolder {
  public:
    explicit DataFolder(std::filesystem::path dir) : mDir(std::move(dir)) {}

    // The entry with its element values, or nothing (with the reason in `why`).
    std::optional<EntryInfo> entry(int32_t id, std::string& why);
    // The pack's type word for the id (0 for none or no pack).
    uint16_t word(int32_t id);

  private:
    const std::vector<uint8_t>& bytes(const std::string& file);
    const std::vector<EntryInfo>& entries(const std::string& file, FileKind kind, int32_t withValues,
                                          int32_t fileId);
    std::vector<EntryInfo> readValues(const std::string& file, FileKind kind, int32_t id);

    std::filesystem::path mDir;
    std::map<std::string, std::vector<uint8_t>> mBytes;
    std::map<std::string, std::vector<EntryInfo>> mEntries;
};

}  // namespace respack
