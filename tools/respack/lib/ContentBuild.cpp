/*
 * Compiles a content folder into a resource pack. buildContent reads the .res sources into the
 * ContentSet of a BuildContext, then runs the content stages in phases around name resolution,
 * because cells may use names that only a stage registers. Tables become entries through
 * tableEntry and "gen" lines through the generators map. Both reach the pack through
 * BuildContext::place, which checks the id and the entry and records its source position. The pack
 * is validated as a whole and written last, after the stages have emitted.
 */
#include "ContentBuild.h"

#include <algorithm>
#include <cmath>

#include "AnimationContent.h"
#include "BackgroundContent.h"
#include "DancerModelContent.h"
#include "GameContent.h"
#include "HudArt.h"
#include "ParticleContent.h"
#include "RegionContent.h"
#include "RendererContent.h"
#include "SineTable.h"
#include "SoundContent.h"
#include "StageContent.h"
#include "SymbolArt.h"
#include "TextContent.h"
#include "TextureEncoders.h"
#include "TextureWriter.h"
#include "TimelineContent.h"
#include "WidgetContent.h"

namespace respack {

// The three checks run before anything changes, so a refused resource leaves both `placed` and the
// pack as they were. `placed` also supplies the earlier position that the duplicate message
// quotes.
void BuildContext::place(int id, const Placement& where, Entry entry, const SourcePos& pos) {
    if (id < 0 || id >= Pack::PACK_IDS)
        throw ContentError(pos, "resource id " + std::to_string(id) + " out of range");
    auto it = placed.find(id);
    if (it != placed.end())
        throw ContentError(pos,
                           "resource id " + std::to_string(id) + " already placed by " + it->second.str());
    try {
        entry.validate();
    } catch (const Error& e) {
        // The entry does not know its source, so its error is thrown again with the file and line
        // that asked for it.
        throw ContentError(pos, e.what());
    }
    placed[id] = pos;
    switch (where.kind) {
        case Placement::Pack:
            pack.put(id, std::move(entry));
            break;
        case Placement::Own:
            pack.putOwnFile(id, std::move(entry));
            break;
        case Placement::SubPack:
            pack.putInSubPack(where.subPack, id, std::move(entry));
            break;
    }
}

namespace {

// Decimal, 0x hex or 0 octal.
int argInt(const SourceGenerator& g, const std::string& key, int fallback) {
    return intArgument(g, key, fallback, 0);
}

Entry sineTable(const SourceGenerator&, BuildContext&) {
    return Entry::shortTable(1, SINE_TABLE_ENTRIES, buildSineTable());
}

// A byte block of a given size filled with a pattern; stands in for data a later tool makes.
Entry placeholderBytes(const SourceGenerator& g, BuildContext&) {
    int size = argInt(g, "size", 16);
    if (size < 1) throw ContentError(g.pos, "size must be at least 1");
    std::vector<uint8_t> b(static_cast<std::size_t>(size));
    // The cast keeps the low eight bits of id + i, so the pattern wraps: id 250 with size 8 gives
    // 250 to 255, then 0 and 1.
    for (int i = 0; i < size; ++i) b[static_cast<std::size_t>(i)] = static_cast<uint8_t>(g.id + i);
    return Entry::byteBlock(std::move(b)).plain();
}

// The colours of the key `key`: comma-separated 0xAARRGGBB values, `fallback` without the key.
std::vector<uint32_t> argColours(const SourceGenerator& g, const std::string& key = "colours",
                                 const std::string& fallback = "0xFFFFFFFF") {
    std::vector<uint32_t> out;
    auto it = g.args.find(key);
    std::string list = it == g.args.end() ? fallback : it->second;
    std::size_t at = 0;
    // `<=` lets a trailing comma yield one more, empty item, which stoul refuses. An empty list
    // fails the same way, so the result holds at least one colour and callers may take an index
    // modulo its size.
    while (at <= list.size()) {
        std::size_t comma = list.find(',', at);
        std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        try {
            std::size_t used = 0;
            unsigned long v = std::stoul(item, &used, 0);
            // stoul stops quietly at the first character it can't use, so `used` must reach the
            // end of the item. The throw lands in the catch below and gives the same message as a
            // failed conversion.
            if (used != item.size() || v > 0xFFFFFFFFul) throw std::invalid_argument(item);
            out.push_back(static_cast<uint32_t>(v));
        } catch (const std::exception&) {
            throw ContentError(g.pos, key + ": '" + item + "' is not a colour 0xAARRGGBB");
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// The symbols of `symbols=NAME,...` (frame f takes symbol f mod their number), none without the key.
std::vector<std::string> sheetSymbols(const SourceGenerator& g) {
    std::vector<std::string> out;
    auto it = g.args.find("symbols");
    if (it == g.args.end()) return out;
    for (std::size_t at = 0;;) {
        const std::size_t comma = it->second.find(',', at);
        out.push_back(it->second.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // Names are checked while the list is read, so a misspelt symbol is reported at its "gen"
        // line before any drawing. An empty item between commas is looked up like any other name.
        if (!knownSymbol(out.back()))
            throw ContentError(g.pos, "unknown symbol '" + out.back() + "' (" + symbolNames() + ")");
        if (comma == std::string::npos) return out;
        at = comma + 1;
    }
}

// A sprite sheet drawn from shapes, one per frame, as a raw texture, the form both 2D graphics
// draw. Frame f lies at column f mod perrow, row f div perrow and takes
// colour f mod (number of colours).
Entry spriteSheet(const SourceGenerator& g, BuildContext&) {
    const int frames = argInt(g, "frames", 1), fw = argInt(g, "fw", 32), fh = argInt(g, "fh", 32);
    // Without perrow all frames lie in one row.
    const int perRow = argInt(g, "perrow", frames);
    auto styleIt = g.args.find("style");
    const std::string style = styleIt == g.args.end() ? "disc" : styleIt->second;
    if (style != "disc" && style != "ring" && style != "box" && !isHudArtStyle(style))
        throw ContentError(g.pos,
                           "style must be disc, ring, box or a level-screen style, not '" + style + "'");
    if (frames < 1 || fw < 2 || fh < 2 || perRow < 1 || fw > 512 || fh > 512 || frames > 256)
        throw ContentError(g.pos, "sheet needs 1-256 frames of 2-512 pixels and perrow >= 1");
    const std::vector<uint32_t> colours = argColours(g);
    const std::vector<std::string> symbols = sheetSymbols(g);
    const std::vector<uint32_t> symbolColours = argColours(g, "symbolcolours");
    // Rounds up, so a part-filled last row counts: 10 frames at 4 per row give (10 + 3) / 4 = 3
    // rows. The width takes the smaller of frames and perrow, so 3 frames with perrow 8 make a
    // sheet three frames wide.
    const int rows = (frames + perRow - 1) / perRow;
    const int w = fw * std::min(frames, perRow), h = fh * rows;
    std::vector<uint32_t> px(static_cast<std::size_t>(w) * h, 0);
    // A level-screen style draws the whole sheet in one call. The loop below then doesn't run, so
    // `symbols` has no effect on such a sheet.
    if (isHudArtStyle(style)) px = hudArtPixels(style, frames, fw, fh, perRow, colours);
    for (int f = 0; f < frames && !isHudArtStyle(style); ++f) {
        const uint32_t c = colours[static_cast<std::size_t>(f) % colours.size()];
        const int ox = (f % perRow) * fw, oy = (f / perRow) * fh;
        // The radius stops one pixel short of the nearer frame edge: a 32x32 frame has its centre
        // at 16, 16 and r = 15.
        const double cx = fw / 2.0, cy = fh / 2.0, r = std::min(fw, fh) / 2.0 - 1.0;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                double cover = 0;
                // Cover falls over one pixel for a soft edge: with r = 15 it is 1 up to distance
                // 14.5, 0.5 at 15 and 0 from 15.5.
                if (style == "disc") cover = std::clamp(r - d + 0.5, 0.0, 1.0);
                // The ring's middle line lies at r - 2. With r = 15 cover is 1 from 12.5 to 13.5
                // and reaches 0 at 11.5 and 14.5.
                if (style == "ring") cover = std::clamp(1.5 - std::abs(d - (r - 2.0)), 0.0, 1.0);
                // The box leaves a one-pixel transparent border, so neighbouring frames don't
                // touch.
                if (style == "box") cover = (x > 0 && y > 0 && x < fw - 1 && y < fh - 1) ? 1.0 : 0.0;
                // Lighter towards the top-left, so frames read as shapes, not flat blots.
                double shade = 1.0 - 0.35 * ((x + y) / static_cast<double>(fw + fh));
                // Cover scales alpha only, and shade scales only the colour channels, so soft
                // edges keep their colour. In a 32x32 frame shade runs from 1.0 at the first pixel
                // to about 0.66 at the last.
                uint32_t a = static_cast<uint32_t>(((c >> 24) & 0xFF) * cover + 0.5);
                uint32_t rr = static_cast<uint32_t>(((c >> 16) & 0xFF) * shade);
                uint32_t gg = static_cast<uint32_t>(((c >> 8) & 0xFF) * shade);
                uint32_t bb = static_cast<uint32_t>((c & 0xFF) * shade);
                px[static_cast<std::size_t>(oy + y) * w + ox + x] = a << 24 | rr << 16 | gg << 8 | bb;
            }
        // Drawn after the shape, so the symbol lies on top of it. The test also keeps the modulo
        // below from dividing by zero.
        if (!symbols.empty())
            drawSymbol(symbols[static_cast<std::size_t>(f) % symbols.size()], px, w, ox, oy, fw, fh,
                       symbolColours[static_cast<std::size_t>(f) % symbolColours.size()]);
    }
    auto formatIt = g.args.find("format");
    if (formatIt == g.args.end() || formatIt->second == "raw") return pictureTexture(w, h, px);
    try {
        return compressedPicture(formatIt->second, w, h, px);
    } catch (const std::runtime_error& e) {
        throw ContentError(g.pos, e.what());
    }
}

// Narrows the int32 cells to the table's type. resolve() has checked the range of the cells it
// wrote, and a stage that fills in cells afterwards must keep to the same range. Unsigned 16-bit
// values travel as int16_t with the same bits, 40000 as -25536, and the last argument tells
// shortTable they are unsigned.
Entry tableEntry(const SourceTable& t) {
    int rows = static_cast<int>(t.rows.size());
    switch (t.typeCode) {
        case BYTES:
        case UBYTES: {
            std::vector<uint8_t> v(t.cells.begin(), t.cells.end());
            return Entry::byteTable(t.columns, rows, std::move(v), t.typeCode == UBYTES);
        }
        case SHORTS:
        case USHORTS: {
            std::vector<int16_t> v;
            for (int32_t c : t.cells) v.push_back(static_cast<int16_t>(c));
            return Entry::shortTable(t.columns, rows, std::move(v), t.typeCode == USHORTS);
        }
        case SCREEN_MAP: {
            // Cells lie row after row, so version r takes cells 3r to 3r + 2: width, height and
            // resource id. resolve() refuses a map without exactly three columns, which this
            // indexing needs.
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

// The key is the word after "gen" in a source line. A new kind needs only a line here, since
// buildContent looks kinds up in this map.
const std::map<std::string, Generator>& generators() {
    // One generator a line.
    // clang-format off
    static const std::map<std::string, Generator> g = {
        {"sine", sineTable},
        {"bytes", placeholderBytes},
        {"sheet", spriteSheet},
        {"skeleton", skeletonGenerator},
        {"move", moveGenerator},
        {"mesh", meshGenerator},
        {"dancer", dancerModelGenerator},
    };
    // clang-format on
    return g;
}

const std::vector<ContentStage>& contentStages() {
    // Each phase of buildContent walks the stages in this order, so a stage sees what earlier ones
    // did in the same phase.
    static const std::vector<ContentStage> stages = {
        textContentStage(),     soundStage(),           widgetContentStage(),
        gameContentStage(),     timelineContentStage(), backgroundContentStage(),
        rendererContentStage(), regionContentStage(),   stageContentStage(),
        dancerModelStage(),     particleContentStage()};
    return stages;
}

void buildContent(const std::filesystem::path& contentDir, const std::filesystem::path& outDir) {
    BuildContext ctx;
    ctx.contentDir = contentDir;
    ctx.set = parseContentDir(contentDir.string());
    for (const auto& s : contentStages())
        if (s.declare) s.declare(ctx);
    // From here names become numbers, so names that cells use must be registered by now.
    ctx.set.resolve();
    // Must run before the loop below, because tableEntry copies the cells and later changes to
    // them would not reach the pack.
    for (const auto& s : contentStages())
        if (s.resolved) s.resolved(ctx);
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
