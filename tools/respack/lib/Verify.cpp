#include "Verify.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Dump.h"
#include "Pack.h"
#include "TextContent.h"

namespace respack {

namespace {

bool readFile(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool readable(uint16_t code) { return core::pack::known(code); }

}  // namespace

std::vector<std::string> verifyDataDir(const std::filesystem::path& dir) {
    std::vector<std::string> problems;
    auto problem = [&](const std::string& s) { problems.push_back(s); };
    std::vector<uint8_t> bytes;
    if (!readFile(dir / "res.bin", bytes)) {
        problem((dir / "res.bin").string() + ": missing");
        return problems;
    }
    std::vector<EntryInfo> entries;
    try {
        entries = readEntries(bytes, FileKind::Pack);
    } catch (const std::exception& e) {
        problem("res.bin: " + std::string(e.what()));
        return problems;
    }
    if (entries.size() != static_cast<std::size_t>(Pack::PACK_IDS))
        problem("res.bin: " + std::to_string(entries.size()) + " entries, the game reads " +
                std::to_string(Pack::PACK_IDS));

    std::map<int, std::set<int>> subPackMembers;  // sub-pack -> ids whose pack word names it
    for (const auto& e : entries) {
        std::string where = "res.bin: resource " + std::to_string(e.id);
        if (e.word & FLAG_SUBPACK) {
            subPackMembers[e.word & 0xFF].insert(e.id);
            continue;
        }
        uint16_t code = e.word & CODE_MASK;
        if (!readable(code)) problem(where + ": type code " + std::to_string(code) + " has no reader");
        if (e.word & FLAG_OWNFILE) {
            if (code == 0) continue;  // raw file (audio): no entry to check
            std::string name = "r" + std::to_string(e.id) + ".bin";
            std::vector<uint8_t> fileBytes;
            if (!readFile(dir / name, fileBytes)) {
                problem(where + ": its own file " + name + " is missing");
                continue;
            }
            try {
                auto fe = readEntries(fileBytes, FileKind::ResourceFile, -1, e.id);
                if (fe.size() != 1 || (fe[0].word & CODE_MASK & ~FLAG_LZ) != code)
                    problem(name + ": holds another type than the pack's entry says");
            } catch (const std::exception& ex) {
                problem(name + ": " + ex.what());
            }
        }
    }
    for (const auto& [n, members] : subPackMembers) {
        std::string name = "g" + std::to_string(n) + ".bin";
        std::vector<uint8_t> subBytes;
        if (!readFile(dir / name, subBytes)) {
            problem(name + ": missing, but " + std::to_string(members.size()) + " resources live in it");
            continue;
        }
        std::set<int> listed;
        try {
            for (const auto& e : readEntries(subBytes, FileKind::SubPack)) {
                listed.insert(e.id);
                if (!readable(e.word & CODE_MASK))
                    problem(name + ": resource " + std::to_string(e.id) + " has a type code with no reader");
            }
        } catch (const std::exception& ex) {
            problem(name + ": " + ex.what());
            continue;
        }
        for (int id : members)
            if (!listed.count(id))
                problem(name + ": does not hold resource " + std::to_string(id) + " that res.bin puts there");
        for (int id : listed)
            if (!members.count(id))
                problem(name + ": holds resource " + std::to_string(id) + " that res.bin does not put there");
        if (n < static_cast<int>(entries.size()) &&
            (entries[static_cast<std::size_t>(n)].word & CODE_MASK) != PACK_INDEX)
            problem("res.bin: resource " + std::to_string(n) + " should hold the index of " + name);
    }
    auto text = verifyTextResources(dir);
    problems.insert(problems.end(), text.begin(), text.end());
    return problems;
}

}  // namespace respack
