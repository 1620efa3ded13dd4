// The checks of the renderer's tables, run on the demo sources with one fault put into one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "RendererContent.h"

using namespace respack;

namespace {

// The names serve both as file names to read and as the names that error positions begin with.
const char* const kFiles[] = {"gl.res", "materials.res", "objects.res", "lights.res", "stage.res"};

// Returns the whole file with its line breaks, which lineOf counts. A file that cannot be opened
// gives an empty string, and the search for a fault's text then fails.
std::string readSource(const std::string& name) {
    std::ifstream in(std::string(VORTANA_SOURCE_DIR) + "/content/render3d/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses the demo sources, with `from` replaced by `to` in `file`, and runs the checks.
void check(const std::string& file, const std::string& from, const std::string& to) {
    // A new context for each call keeps one fault from reaching the next case.
    BuildContext ctx;
    for (const char* name : kFiles) {
        std::string text = readSource(name);
        if (name == file) {
            // Only the first match is replaced. lineOf also looks for the first match, so `from`
            // must be long enough to meet the intended row first.
            std::size_t at = text.find(from);
            // A failed assertion returns from check() without throwing, so a caller that expects
            // an error reports a second failure.
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        ctx.set.parse(text, name);
    }
    // Runs once the five files are parsed, so that a name in one of them can refer to another.
    ctx.set.resolve();
    // Records the source position of the tables by id, which this test fills in by hand because no
    // build runs here.
    for (const auto& t : ctx.set.tables) ctx.placed[t.id] = t.pos;
    // The pictures the passes name, as the build would have made them.
    for (const auto& g : ctx.set.generators)
        if (g.kind == "sheet") {
            // The sheets share the same 16 bytes, stored under the generator's own id. A material
            // that names such an id finds a texture; one that names 5 does not.
            Entry picture;
            picture.code = core::pack::TEXTURE_RAW;
            picture.bytes = {0, 64, 0, 64, 0, 64, 0, 64, 0, 1, 0, 0, 0, 0, 0, 0};
            ctx.pack.put(g.id, picture);
        }
    checkRendererContent(ctx);
}

// The line of `text` in the demo file.
int lineOf(const std::string& file, const std::string& text) {
    std::string all = readSource(file);
    std::size_t at = all.find(text);
    // Counts the line breaks before the match and adds 1, so a match on the first line gives 1.
    // The text must occur in the file, as `at` is used unchecked.
    return 1 + static_cast<int>(std::count(all.begin(), all.begin() + static_cast<long>(at), '\n'));
}

}  // namespace

TEST(RendererContent, TheDemoTablesPassAndEachFaultIsNamedWithItsFileAndLine) {
    // An empty `from` is found at position 0 and replaced by nothing, so this runs the unchanged
    // sources. Without it, the errors below could come from the sources themselves.
    EXPECT_NO_THROW(check("gl.res", "", ""));
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {"gl.res", "GL_BLEND                0 0", "GL_BLEND                0 1",
         "column 2 (enabled) must start at 0"},
        {"materials.res", "0 0 0 0 -2 -1 0 0 GL_NEAREST", "0 0 0 0 -2 -1 2 0 GL_NEAREST",
         "texture-coordinate set 2 of unit 0 is not 0 or 1"},
        {"materials.res", "-1 -1 0 0 GL_NEAREST GL_NEAREST", "-1 -1 0 0 0x2701 GL_NEAREST",
         "mag filter of unit 0 must be GL_NEAREST or GL_LINEAR"},
        {"materials.res", "GL_SRC_ALPHA GL_ONE ", "GL_SRC_ALPHA 0x0305 ", "reads the destination's alpha"},
        {"materials.res", "0 0 0 0 -1 -1 0 0 GL_NEAREST", "0 0 0 0 5 -1 0 0 GL_NEAREST",
         "names resource 5, which is no texture"},
        {"materials.res", "0 PASS_UNLIT        none", "0 8 none", "pass 8 is outside the pass table 1828"},
        {"materials.res", "0x002E150B", "0x002E150C", "must be the hash of the name 'belt'"},
        {"lights.res", "1 256 256 256", "2 256 256 256",
         "of the projected light is outside the material table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        try {
            check(c.file, c.from, c.to);
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            // The line is looked up in the unchanged file. It still holds for the changed text
            // because the replacements add no line breaks.
            std::string where = std::string(c.file) + ":" + std::to_string(lineOf(c.file, c.from)) + ":";
            // rfind with start 0 can match only at the very beginning, so the message must start
            // with the file and line.
            EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// Two faults for which only the error type is checked, not its text or line.
TEST(RendererContent, TheStateTableMayNotSitInASubPackAndTheBeltRowMustExist) {
    EXPECT_THROW(check("gl.res", "gl_states 173 int32 own", "gl_states 173 int32 subpack=0"), ContentError);
    // The table cut after row 13.
    std::string rows = readSource("objects.res");
    // Dropping what precedes the belt row first makes the next search find the end of this table,
    // not of an earlier one.
    rows = rows.substr(rows.find("  belt:"));
    // The "end" line stays out of the cut text, so the shortened table is still closed and parses.
    rows = rows.substr(0, rows.find("end\n"));
    EXPECT_THROW(check("objects.res", rows, ""), ContentError);
}
