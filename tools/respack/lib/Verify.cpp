/*
 * Reads a built data folder back and lists what is wrong with it, and separately checks where
 * Japanese texts break into lines. The folder check starts from the entries of res.bin, follows
 * them to own files and sub-packs, and then hands the folder to the verifiers for text, animation,
 * textures, meshes and required game resources. Problems are gathered as strings, so one run can
 * report many; only a res.bin that is missing or cannot be parsed ends it early. The line check
 * repeats the game's own breaking rules for each font and box width.
 */
#include "Verify.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "AnimationContent.h"
#include "Dump.h"
#include "Pack.h"
#include "StageContent.h"
#include "TextContent.h"
#include "TextureWriter.h"
#include "localization/Text.h"

namespace respack {

namespace {

// An empty file counts as read and gives no bytes; false means that it could not be opened or that
// the stream failed.
bool readFile(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool readable(uint16_t code) { return core::pack::known(code); }

// The width of s[from, to) as the game measures it.
int width(const core::String& s, const FontDataContent& font, int from, int to) {
    int w = 0;
    for (int i = from; i < to; ++i) {
        const char16_t c = s[static_cast<std::size_t>(i)];
        if (c == u'\n') continue;
        // A space and 0x93 are never looked up and take the space advance, as does a character the
        // font has no glyph for. The spacing is added after the last character too: with spacing
        // 1, advances of 8 and 10 measure 20.
        auto g = c == u' ' || c == 0x93 ? std::nullopt : findGlyph(font, c);
        w += font.metrics.spacing +
             (g ? font.glyphs[static_cast<std::size_t>(*g)].advance : font.metrics.spaceAdvance);
    }
    return w;
}

// Where the line from start ends (the start of the next), or -1: the game's next break.
int nextBreak(int start, const core::String& s, const FontDataContent& font, int box) {
    const int len = static_cast<int>(s.size());
    if (start >= len) return -1;
    auto at = [&](int i) { return s[static_cast<std::size_t>(i)]; };
    // `last` is the latest break that still fitted. While it equals `start`, no break has been
    // found on this line.
    int last = start, i = start;
    while (true) {
        if (i < len) {
            const char16_t c = at(i);
            if (c > 0x20) {
                ++i;
                continue;
            }
            if (i != len - 1) {
                const char16_t next = at(i + 1);
                // A space before one of these marks is no place to break, or the mark would open
                // the next line. Both characters are stepped over together.
                if (next == u'?' || next == u'!' || next == 0xBB || next == u':' || next == u'.') {
                    i += 2;
                    continue;
                }
                // The same holds for the space after an opening guillemet, which stays with the
                // word that follows it.
                if (i > 0 && at(i - 1) == 0xAB) {
                    ++i;
                    continue;
                }
            }
        } else {
            i = len;
        }
        if (width(s, font, start, i) > box) {
            // The text up to this break is too wide, so the line ends at the one before, and the
            // next line starts just after that character.
            if (last != start) return last + 1;
            // No earlier break exists, as in text without spaces, so the line is cut back until it
            // fits. Characters that may not open a line are passed over: if 5 characters fit but
            // the one at index 5 may not open a line, the cut falls at 4.
            while (true) {
                --i;
                while (i > start && localization::Text::opensNoLine(at(i))) --i;
                if (i <= start) return start + 1;  // one character a line, as the game
                if (width(s, font, start, i) <= box) return i;
            }
        }
        // Tested after the width, so a line that is too wide is broken before its newline is
        // reached.
        if (i < len && at(i) == u'\n') return i + 1;
        if (i >= len) return len;
        last = i;
        ++i;
    }
}

bool badJapaneseLineStart(char16_t c) { return localization::Text::opensNoLine(c); }

}  // namespace

// Gives a start and a length for each line, with trailing spaces, newlines, bars and underscores
// left out of the length but still passed over by the next start.
std::vector<std::pair<int, int>> breakText(const core::String& s, const FontDataContent& font, int box) {
    const int len = static_cast<int>(s.size());
    if (width(s, font, 0, len) <= box && s.find(u'\n') == core::String::npos) return {{0, len}};
    std::vector<std::pair<int, int>> lines;
    for (int pos = 0, next; (next = nextBreak(pos, s, font, box)) >= 0; pos = next) {
        int e = next;
        // Walks back to the last character to keep. For "AB CD" broken at 3, `e` stops at 1 and
        // the length is 2. A line with nothing to keep takes `e` below `pos`, which the max below
        // turns into length 0.
        while (e != 0) {
            const char16_t c = s[static_cast<std::size_t>(--e)];
            if (c != u' ' && c != u'\n' && c != u'|' && c != u'_') break;
        }
        lines.push_back({pos, std::max(0, e - pos + 1)});
    }
    return lines;
}

std::vector<std::string> checkJapaneseLineStarts(const std::vector<core::String>& japanese,
                                                 const std::vector<VerifyFont>& fonts) {
    std::vector<std::string> problems;
    for (std::size_t t = 0; t < japanese.size(); ++t) {
        const core::String& s = japanese[t];
        for (const auto& f : fonts)
            for (int box : kTextBoxWidths) {
                const auto lines = breakText(s, *f.data, box);
                // Starts at the second line, since the first one opens where the text does and not
                // at a break.
                for (std::size_t k = 1; k < lines.size(); ++k) {
                    const auto [start, length] = lines[k];
                    if (start >= static_cast<int>(s.size()) || !badJapaneseLineStart(s[start])) continue;
                    problems.push_back("ja text " + std::to_string(t) + ": font " + std::to_string(f.row) +
                                       " at width " + std::to_string(box) + ": line " +
                                       std::to_string(k + 1) + " starts with " +
                                       core::toUtf8(s.substr(start, 1)) + ": " +
                                       core::toUtf8(s.substr(start, static_cast<std::size_t>(length))));
                }
            }
    }
    return problems;
}

std::vector<std::string> verifyDataDir(const std::filesystem::path& dir,
                                       std::span<const GameResource> required) {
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
    // A wrong count is reported, but the entries that are there are still checked.
    if (entries.size() != static_cast<std::size_t>(Pack::PACK_IDS))
        problem("res.bin: " + std::to_string(entries.size()) + " entries, the game reads " +
                std::to_string(Pack::PACK_IDS));

    std::map<int, std::set<int>> subPackMembers;  // sub-pack -> ids whose pack word names it
    for (const auto& e : entries) {
        std::string where = "res.bin: resource " + std::to_string(e.id);
        // Comes first, as the low byte of such a word is a sub-pack number and not a type code: a
        // low byte of 7 sends the resource to g7.bin. Its type is checked there.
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
                // The file must hold exactly one entry. FLAG_LZ is taken off its word before the
                // comparison, so a file that differs from the pack only by that flag still
                // matches.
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
            // Without the file each of its members would be reported too, so one message stands
            // for them all.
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
        // Membership is compared both ways, so a resource lost from the sub-pack and one left over
        // in it are each reported.
        for (int id : members)
            if (!listed.count(id))
                problem(name + ": does not hold resource " + std::to_string(id) + " that res.bin puts there");
        for (int id : listed)
            if (!members.count(id))
                problem(name + ": holds resource " + std::to_string(id) + " that res.bin does not put there");
        // The entry whose number is that of the sub-pack must be its index, so g7.bin needs
        // resource 7 to be a PACK_INDEX. The size test keeps the lookup inside a res.bin with too
        // few entries.
        if (n < static_cast<int>(entries.size()) &&
            (entries[static_cast<std::size_t>(n)].word & CODE_MASK) != PACK_INDEX)
            problem("res.bin: resource " + std::to_string(n) + " should hold the index of " + name);
    }
    // These run even when problems were found above, and their findings are added in this order.
    auto text = verifyTextResources(dir);
    problems.insert(problems.end(), text.begin(), text.end());
    auto animation = verifyAnimationResources(dir);
    problems.insert(problems.end(), animation.begin(), animation.end());
    auto textures = verifyTextureBlocks(dir);
    problems.insert(problems.end(), textures.begin(), textures.end());
    auto meshes = verifyMeshResources(dir);
    problems.insert(problems.end(), meshes.begin(), meshes.end());
    auto game = checkGameResources(dir, required);
    problems.insert(problems.end(), game.begin(), game.end());
    return problems;
}

}  // namespace respack
