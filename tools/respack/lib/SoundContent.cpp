/*
 * Synthesises the sounds that content lines ask for and stores each as a raw audio file in the
 * pack. The stage works in two steps that share one list: declare moves the sound lines out of the
 * common generator list, and emit turns each of them into encoded bytes and records its length.
 * Declare must run first, or emit finds nothing to do.
 */
#include "SoundContent.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "SoundSynth.h"

namespace respack {

namespace {

const char* const kKind = "sound";

int intArg(const SourceGenerator& g, const std::string& key, int fallback) {
    return intArgument(g, key, fallback, 10);
}

// Returns the encoded file and hands the playing time back through lengthMs, which is set once
// synthesis has succeeded.
std::vector<uint8_t> makeSound(const SourceGenerator& g, int& lengthMs) {
    auto kind = g.args.find("kind");
    if (kind == g.args.end()) throw ContentError(g.pos, "sound " + g.name + " needs kind=");
    auto format = g.args.count("format") ? g.args.at("format") : (kind->second == "crowd" ? "ogg" : "wav");
    if (format != "wav" && format != "ogg")
        throw ContentError(g.pos, "format=" + format + " is not wav or ogg");
    int bpm = intArg(g, "bpm", kMusicTrackBpm), bars = intArg(g, "bars", 48);
    // The range holds for every kind, including those that use neither value.
    if (bpm < 30 || bpm > 300 || bars < 1 || bars > 400)
        throw ContentError(g.pos, "bpm or bars out of range");
    try {
        // The unsigned product wraps, and since the multiplier is odd, different ids get different
        // seeds. The seed depends on nothing but the id, so noise repeats from build to build.
        Samples s = synthDemoSound(kind->second, intArg(g, "variant", 0),
                                   static_cast<uint32_t>(g.id) * 2654435761u, bpm, bars);
        // Widened to 64 bits before multiplying, as 2147484 samples times 1000 already exceed an
        // int. Fractions of a millisecond are dropped.
        lengthMs = static_cast<int>(static_cast<int64_t>(s.size()) * 1000 / kSoundRate);
        // The stream serial is the resource id: builds repeat byte for byte.
        return encodeSound(s, kSoundRate, format == "ogg" ? SoundEncoding::Ogg : SoundEncoding::Wav,
                           static_cast<uint32_t>(g.id));
    } catch (const std::invalid_argument& e) {
        // An unknown kind arrives here, encoder failures in the next handler. Both gain the
        // position of the source line.
        throw ContentError(g.pos, e.what());
    } catch (const std::runtime_error& e) {
        throw ContentError(g.pos, e.what());
    }
}

}  // namespace

ContentStage soundStage() {
    ContentStage stage;
    stage.name = "sounds";
    // The sound lines, taken out of the generic generators before those run.
    auto pending = std::make_shared<std::vector<SourceGenerator>>();
    stage.declare = [pending](BuildContext& ctx) {
        auto& gens = ctx.set.generators;
        pending->clear();
        for (const auto& g : gens)
            if (g.kind == kKind) pending->push_back(g);
        // The copy above must be finished before this, as the erased lines exist nowhere else
        // afterwards.
        gens.erase(std::remove_if(gens.begin(), gens.end(),
                                  [](const SourceGenerator& g) { return g.kind == kKind; }),
                   gens.end());
    };
    stage.emit = [pending](BuildContext& ctx) {
        for (const auto& g : *pending) {
            if (g.placement.kind != Placement::Own)
                throw ContentError(g.pos, "sound " + g.name + " must be placed own (its own file)");
            if (g.id < 0 || g.id >= kPackIds) throw ContentError(g.pos, "resource id out of range");
            auto it = ctx.placed.find(g.id);
            if (it != ctx.placed.end())
                throw ContentError(
                    g.pos, "resource id " + std::to_string(g.id) + " already placed by " + it->second.str());
            // Claimed before synthesis, so a later line with the same id is refused with this
            // position in its message.
            ctx.placed[g.id] = g.pos;
            int lengthMs = 0;
            ctx.pack.putRawFile(g.id, makeSound(g, lengthMs));
            ctx.soundLengthMs[g.id] = lengthMs;
        }
        pending->clear();
    };
    return stage;
}

}  // namespace respack
