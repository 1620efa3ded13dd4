#include "ContentBuild.h"

#include "SineTable.h"
#include "SoundContent.h"
#include "TextContent.h"

namespace respack {

void BuildContext::place(int id, const Placement& where, Entry entry, const SourcePos& pos) {
    if (id < 0 || id >= Pack::PACK_IDS) throw ContentError(pos, "resource id " + std::to_string(id) + " out of range");
    auto it = placed.find(id);
    if (it != placed.end())
        throw ContentError(pos, "resource id " + std::to_string(id) + " already placed by " + it->second.str());
    try {
        entry.validate();
    } catch (const Error& e) {
        throw ContentError(pos, e.what());
    }
    placed[id] = pos;
    switch (where.kind) {
        case Placement::Pack: pack.put(id, std::move(entry)); break;
        case Placement::Own: pack.putOwnFile(id, std::move(entry)); break;
        case Placement::SubPack: pack.putInSubPack(where.subPack, id, std::move(entry)); break;
    }
}

namespace {

int argInt(const SourceGenerator& g, const std::string& key, int fallback) {
    auto it = g.args.find(key);
    if (it == g.args.end()) return fallback;
    try {
        std::size_t used = 0;
        int v = std::stoi(it->second, &used, 0);
        if (used == it->second.size()) return v;
    } catch (const std::exception&) {
    }
    throw ContentError(g.pos, key + "=" + it->second + " is not a number");
}

Entry sineTable(const SourceGenerator&, BuildContext&) {
    return Entry::shortTable(1, SINE_TABLE_ENTRIES, buildSineTable());
}

// A byte block of a given size filled with a pattern; stands in for data a later tool makes.
Entry placeholderBytes(const SourceGenerator& g, BuildContext&) {
    int size = argInt(g, "size", 16);
    if (size < 1) throw ContentError(g.pos, "size must be at least 1");
    std::vector<uint8_t> b(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(g.id + i);
    return Entry::byteBlock(std::move(b)).plain();
}

Entry tableEntry(const SourceTable& t) {
    int rows = static_cast<int>(t.rows.size());
    switch (t.typeCode) {
        case 2:
        case 8: {
            std::vector<uint8_t> v(t.cells.begin(), t.cells.end());
            return Entry::byteTable(t.columns, rows, std::move(v), t.typeCode == 8);
        }
        case 3:
        case 13: {
            std::vector<int16_t> v;
            for (int32_t c : t.cells) v.push_back(static_cast<int16_t>(c));
            return Entry::shortTable(t.columns, rows, std::move(v), t.typeCode == 13);
        }
        case 27: {
            std::vector<Entry::Version> versions;
            for (int r = 0; r < rows; ++r)
                versions.push_back({t.cells[r * 3], t.cells[r * 3 + 1], t.cells[r * 3 + 2]});
            return Entry::screenMap(versions);
        }
        default:
            return Entry::intTable(t.columns, rows, t.cells);
    }
}

}  // namespace

const std::map<std::string, Generator>& generators() {
    static const std::map<std::string, Generator> g = {
        {"sine", sineTable},
        {"bytes", placeholderBytes},
    };
    return g;
}

const std::vector<ContentStage>& contentStages() {
    static const std::vector<ContentStage> stages = {textContentStage(), soundStage()};
    return stages;
}

void buildContent(const std::filesystem::path& contentDir, const std::filesystem::path& outDir) {
    BuildContext ctx;
    ctx.contentDir = contentDir;
    ctx.set = parseContentDir(contentDir.string());
    for (const auto& s : contentStages())
        if (s.declare) s.declare(ctx);
    ctx.set.resolve();
    for (const auto& t : ctx.set.tables) {
        Entry e = tableEntry(t);
        if (t.plain) e.plain();
        ctx.place(t.id, t.placement, std::move(e), t.pos);
    }
    for (const auto& g : ctx.set.generators) {
        auto it = generators().find(g.kind);
        if (it == generators().end()) throw ContentError(g.pos, "unknown generator '" + g.kind + "'");
        ctx.place(g.id, g.placement, it->second(g, ctx), g.pos);
    }
    for (const auto& s : contentStages())
        if (s.emit) s.emit(ctx);
    try {
        ctx.pack.validate();
    } catch (const Error& e) {
        throw ContentError({contentDir.string(), 0}, e.what());
    }
    ctx.pack.write(outDir);
}

}  // namespace respack
