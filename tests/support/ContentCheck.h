#pragma once
// The content checks of respack run on a few source tables: the sources parsed into a build
// context whose tables count as placed, as the build leaves them before its checks.
#include <string>

#include "ContentBuild.h"

namespace testsupport {

template <class Check>
void checkParsed(const std::string& text, const std::string& file, Check check) {
    respack::BuildContext ctx;
    ctx.set.parse(text, file);
    ctx.set.resolve();
    for (const auto& t : ctx.set.tables) ctx.placed[t.id] = t.pos;
    check(ctx);
}

}  // namespace testsupport
