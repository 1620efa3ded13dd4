// respack: builds the game's resource files and shows what they hold.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "ContentBuild.h"
#include "Dump.h"
#include "Pack.h"
#include "Verify.h"

namespace {

const char* const kUsage =
    "usage: respack build CONTENT_DIR OUT_DIR\n"
    "       respack verify DATA_DIR  checks a built data folder\n"
    "       respack dump FILE        one line per entry of a pack, sub-pack or resource file\n"
    "       respack dump FILE ID     one entry's details (a table's size and first rows)\n"
    "       respack --help | --version\n";

// A wrong call: the usage on the error stream, exit 2.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// Replaces what out held; an empty file succeeds with no bytes. bad() is tested after the read so
// that an I/O error part way is not taken for a short file.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// args is the file, then optionally an id. The exit code is 0 when the content was shown, 1 when
// the file cannot be read or decoded or lacks the id, and 2 when the id is no number.
int dump(const std::vector<std::string>& args) {
    std::vector<uint8_t> bytes;
    if (!readFile(args[0], bytes)) {
        std::fprintf(stderr, "respack: cannot read %s\n", args[0].c_str());
        return 1;
    }
    respack::FileKind kind = respack::kindOfFile(args[0]);
    // A file of kind ResourceFile takes its id from the file name; the other kinds pass -1.
    int32_t fileId = kind == respack::FileKind::ResourceFile ? respack::numberOfFile(args[0]) : -1;
    try {
        if (args.size() == 1) {
            respack::dumpFile(std::cout, bytes, kind, fileId);
            return 0;
        }
        char* end = nullptr;
        long id = std::strtol(args[1].c_str(), &end, 10);
        // strtol leaves end at the terminating zero both after a fully read number and for an
        // empty word, so emptiness needs its own test.
        if (!end || *end || args[1].empty()) return usage();
        if (!respack::dumpEntry(std::cout, bytes, kind, static_cast<int32_t>(id), fileId)) {
            std::fprintf(stderr, "respack: %s holds no resource %ld\n", args[0].c_str(), id);
            return 1;
        }
        // An entry kept in a sub-pack or a file of its own is shown from that file when it is beside.
        if (kind == respack::FileKind::Pack) {
            for (const auto& e : respack::readEntries(bytes, kind))
                if (e.id == id && (e.word & (respack::FLAG_SUBPACK | respack::FLAG_OWNFILE))) {
                    // For a sub-pack the low 8 bits of the word give the file number, so 3 leads
                    // to g3.bin; an entry in a file of its own uses its id, so id 40 leads to
                    // r40.bin.
                    const bool sub = e.word & respack::FLAG_SUBPACK;
                    const std::string name =
                        sub ? "g" + std::to_string(e.word & 0xFF) : "r" + std::to_string(id);
                    const auto path =
                        (std::filesystem::path(args[0]).parent_path() / (name + ".bin")).string();
                    std::vector<uint8_t> other;
                    // An unreadable neighbour file is no error: what the pack says of the entry is
                    // already printed, and the exit code stays 0.
                    if (!readFile(path, other)) break;
                    std::cout << "from " << name << ".bin:\n";
                    respack::dumpEntry(std::cout, other,
                                       sub ? respack::FileKind::SubPack : respack::FileKind::ResourceFile,
                                       static_cast<int32_t>(id), static_cast<int32_t>(id));
                }
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "respack: %s: %s\n", args[0].c_str(), e.what());
        return 1;
    }
}

int build(const std::string& content, const std::string& outDir) {
    try {
        respack::buildContent(content, outDir);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "respack: %s\n", e.what());
        return 1;
    }
}

int verify(const std::string& dir) {
    auto problems = respack::verifyDataDir(dir);
    // The problems go to the error stream in full and even one makes the exit code 1; the line for
    // a sound folder goes to standard output.
    for (const auto& p : problems) std::fprintf(stderr, "respack: %s\n", p.c_str());
    if (!problems.empty()) return 1;
    std::printf("respack: %s is sound\n", dir.c_str());
    return 0;
}

}  // namespace

// The word count has to match the command, so a surplus or lacking argument ends in usage() and
// exit code 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("respack %s\n", VORTANA_VERSION);
        return 0;
    }
    if (args.size() == 3 && args[0] == "build") return build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "verify") return verify(args[1]);
    // Drops the command word, so that dump finds the file at index 0.
    if ((args.size() == 2 || args.size() == 3) && args[0] == "dump")
        return dump({args.begin() + 1, args.end()});
    return usage();
}
