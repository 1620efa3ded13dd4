/*
 * Runs a fixed pool of particles, kept as runs of RECORD ints in one array and described by the
 * rows of a definition table. The constructor checks the rows once and emit refuses those that
 * failed, so later steps use the columns without testing them. A negative life marks a free slot,
 * 0 a particle that ends at the next tick, and a positive value a live one. Velocity is not stored
 * but is the current position minus the previous one. tick moves the pool and emits followers, and
 * zptr_enumerate turns live slots into records until it returns null.
 */
#include "render3d/ParticleSystem3D.h"

#include <algorithm>

#include "base/Arith.h"
#include "base/Format.h"
#include "core/math/FM.h"
#include "core/math/Point3D.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"

namespace render3d {

using core::math::FM;
namespace ar = core::arith;

// The constructor sizes the pool from this value while the loops read it afresh, so it must not
// grow while a system exists.
int32_t ParticleSystem3D::MAX_PARTICLES = 256;

void ParticleSystem3D::ParticleSystem3D_globalStaticCreate() { MAX_PARTICLES = 256; }

// Returns the first reason for refusing a row, or an empty string for a usable one. Life must be
// above 0 because zptr_enumerate divides by it, and a ring needs a count because emit divides the
// full turn by it.
std::string ParticleSystem3D::checkDefinition(const int32_t* d, int32_t rows, int32_t spriteEntries,
                                              const TableSize& tableSize) {
    if (d[D_LIFE] <= 0) return core::msg("life ", d[D_LIFE], " is not above 0");
    if (d[D_MODE] >= 1 && d[D_MODE] <= 3 && d[D_COUNT] == 0)
        return core::msg("ring mode ", d[D_MODE], " with a particle count of 0");
    if (d[D_SPRITE] < 0 || d[D_SPRITE] >= spriteEntries)
        return core::msg("sprite entry ", d[D_SPRITE], " outside the ", spriteEntries, " entries");
    // A negative id means no sequence. The height must be at least 1 because tick takes a
    // remainder by it.
    if (d[D_SEQUENCE] >= 0) {
        auto [w, h] = tableSize(d[D_SEQUENCE]);
        if (w < 1 || h < 1) return core::msg("sprite sequence table ", d[D_SEQUENCE], " is missing or empty");
    }
    if (d[D_COLOUR_TABLE] >= 0) {
        auto [w, h] = tableSize(d[D_COLOUR_TABLE]);
        if (w < 1 || h < 1)
            return core::msg("colour table ", d[D_COLOUR_TABLE], " is missing or smaller than 1 x 1");
    }
    // Only the upper bound is tested, since a negative link means that nothing is emitted.
    const int32_t links[] = {D_DEATH, D_DEATH2, D_TRAIL};
    const char* names[] = {"death definition ", "second death definition ", "trail definition "};
    for (int i = 0; i < 3; ++i)
        if (d[links[i]] >= rows)
            return core::msg(names[i], d[links[i]], " outside the ", rows, " definitions");
    return {};
}

ParticleSystem3D::ParticleSystem3D(int32_t spriteTable, int32_t definitionTable)
    : mParticles(static_cast<std::size_t>(MAX_PARTICLES * RECORD)),
      mRecord(core::newArray<int32_t>(7)),
      mBulletFactor(FM::ONE) {
    mSpriteEntries = core::RM::getInts(spriteTable);
    // An empty array in place of null gives zero sprite entries, so every definition then fails
    // the sprite check instead of crashing here.
    if (!mSpriteEntries) mSpriteEntries = core::newArray<int32_t>(0);
    mDefinitions = core::RM::getInts(definitionTable);
    const int32_t width = core::RM::getWidth(definitionTable);
    // Rows are found by multiplying with DEFINITION_COLUMNS, so a table of another width would be
    // read at the wrong cells.
    if (!mDefinitions || width != DEFINITION_COLUMNS ||
        mDefinitions->length() < core::RM::getHeight(definitionTable) * DEFINITION_COLUMNS) {
        debug::Debug::logOnce(core::msg("particles.table.", definitionTable),
                              core::msg("particles: definition table ", definitionTable, " has ", width,
                                        " columns, not ", DEFINITION_COLUMNS, "; no particle is emitted"));
        mDefinitions = core::newArray<int32_t>(0);
    } else {
        mDefinitionCount = core::RM::getHeight(definitionTable);
    }
    const auto n = static_cast<std::size_t>(mDefinitionCount);
    mUsable.assign(n, 0);
    mColourTables.resize(n);
    mColourWidths.assign(n, 0);
    mColourHeights.assign(n, 0);
    // An id out of range or without int data yields -1 by -1, which checkDefinition's tests for
    // sizes below 1 turn into a refusal.
    const TableSize size = [](int32_t id) -> std::pair<int32_t, int32_t> {
        if (id < 0 || id >= core::RM::maxResources || !core::RM::getInts(id)) return {-1, -1};
        return {core::RM::getWidth(id), core::RM::getHeight(id)};
    };
    const int32_t entries = mSpriteEntries->length() / SPRITE_ENTRY_INTS;
    for (int32_t i = 0; i < mDefinitionCount; ++i) {
        const int32_t* d = mDefinitions->data() + i * DEFINITION_COLUMNS;
        std::string why = checkDefinition(d, mDefinitionCount, entries, size);
        if (!why.empty()) {
            debug::Debug::logOnce(core::msg("particles.definition.", definitionTable, ".", i, ".", why),
                                  core::msg("particles: definition ", i, " of table ", definitionTable, ": ",
                                            why, "; it emits nothing"));
            continue;
        }
        mUsable[static_cast<std::size_t>(i)] = 1;
        // The table and its size are kept under the definition's number, so emit and
        // zptr_enumerate need no resource lookup for them.
        if (d[D_COLOUR_TABLE] >= 0) {
            mColourTables[static_cast<std::size_t>(i)] = core::RM::getInts(d[D_COLOUR_TABLE]);
            mColourWidths[static_cast<std::size_t>(i)] = core::RM::getWidth(d[D_COLOUR_TABLE]);
            mColourHeights[static_cast<std::size_t>(i)] = core::RM::getHeight(d[D_COLOUR_TABLE]);
        }
    }
    reset();
}

bool ParticleSystem3D::isDefinitionUsable(int32_t d) const {
    return d >= 0 && d < mDefinitionCount && mUsable[static_cast<std::size_t>(d)];
}

// Writing the life alone is enough to free a slot. It has to be negative, as tick would take 0 for
// a particle about to end and emit its death definitions.
void ParticleSystem3D::reset() {
    for (int32_t i = 0; i < MAX_PARTICLES; ++i)
        mParticles[static_cast<std::size_t>(i * RECORD + P_LIFE)] = -1;
}

// Searches from the shared cursor and returns the first free slot. The cursor stays on that slot,
// and the next call steps past it once emit has given it a life. If a full round finds none free,
// the particle with the least life is overwritten, the first one met winning a tie, so the result
// is never null.
int32_t* ParticleSystem3D::getNext() {
    int32_t least = -1;
    int32_t leastLife = 0;
    for (int32_t n = 0; n < MAX_PARTICLES; ++n) {
        int32_t* p = &mParticles[static_cast<std::size_t>(mSlotCursor * RECORD)];
        if (p[P_LIFE] < 0) return p;
        if (least < 0 || p[P_LIFE] < leastLife) {
            least = mSlotCursor;
            leastLife = p[P_LIFE];
        }
        mSlotCursor = mSlotCursor + 1 == MAX_PARTICLES ? 0 : mSlotCursor + 1;
    }
    return &mParticles[static_cast<std::size_t>(least * RECORD)];
}

void ParticleSystem3D::addParticle(int32_t definition, const core::Point3D& position) {
    emit(definition, position.x, position.y, position.z, 0, 0, 0);
}

void ParticleSystem3D::addParticle(int32_t definition, const core::Point3D& position,
                                   const core::Point3D& velocity) {
    emit(definition, position.x, position.y, position.z, velocity.x, velocity.y, velocity.z);
}

void ParticleSystem3D::emit(int32_t d, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz) {
    if (!isDefinitionUsable(d)) return;
    const int32_t* D = mDefinitions->data() + d * DEFINITION_COLUMNS;
    // The sign of the count only sets the turning direction of a ring: 4 and -4 both emit four
    // particles a quarter turn apart, but the step for -4 is negative.
    const int32_t count = D[D_COUNT] < 0 ? ar::neg(D[D_COUNT]) : D[D_COUNT];
    const int32_t mode = D[D_MODE];
    const int32_t step = mode >= 1 && mode <= 3 ? ar::div(2 * FM::PI, D[D_COUNT]) : 0;
    int32_t angle = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t* p = getNext();
        p[P_DEFINITION] = d;
        p[P_SPRITE] = D[D_SPRITE];
        p[P_SEQUENCE] = D[D_SEQUENCE];
        p[P_LIFE] = D[D_LIFE];
        p[P_START_SIZE] = D[D_START_SIZE];
        p[P_END_SIZE] = D[D_END_SIZE];
        p[P_START_COLOUR] = D[D_START_COLOUR + FM::getRandom(0, 3)];
        p[P_END_COLOUR] = D[D_END_COLOUR];
        p[P_GRAVITY] = D[D_GRAVITY];
        p[P_TRAIL] = D[D_TRAIL];
        p[P_TRAIL_THRESHOLD] = D[D_TRAIL_THRESHOLD];
        if (D[D_COLOUR_TABLE] < 0) {
            p[P_COLOUR_TABLE] = -1;
        } else {
            // Holds the definition's number rather than the resource id, because the cached tables
            // are indexed that way. Phase and row are set only here, and are read only when this
            // field is not negative.
            p[P_COLOUR_TABLE] = d;
            p[P_PHASE] = FM::getRandom(0, D[D_PHASE_RANGE]);
            p[P_COLOUR_ROW] = FM::getRandom(0, mColourHeights[static_cast<std::size_t>(d)]);
        }
        p[P_DRAG] = FM::getRandom(D[D_DRAG_MIN], D[D_DRAG_MAX]);
        const int32_t speed = FM::getRandom(D[D_SPEED_MIN], D[D_SPEED_MAX]);
        p[P_X] = x;
        p[P_X + 1] = y;
        p[P_X + 2] = z;
        // Placing the previous position one velocity behind the current one is what gives the
        // particle its speed: x = 100 with vx = 5 stores 95, and the next tick sees a difference
        // of 5.
        p[P_PREV] = ar::sub(x, vx);
        p[P_PREV + 1] = ar::sub(y, vy);
        p[P_PREV + 2] = ar::sub(z, vz);
        int32_t a = 0, b = 0, c = 0;
        bool move = false;
        if (mode == 0) {
            a = D[D_DIRECTION];
            b = D[D_DIRECTION + 1];
            c = D[D_DIRECTION + 2];
            // A zero direction skips both jitter and speed, leaving the particle with just the
            // velocity passed in.
            if (a != 0 || b != 0 || c != 0) {
                if (D[D_JITTER] != 0) {
                    const int32_t j = D[D_JITTER];
                    a = ar::add(a, FM::getRandom(ar::neg(j), j));
                    b = ar::add(b, FM::getRandom(ar::neg(j), j));
                    c = ar::add(c, FM::getRandom(ar::neg(j), j));
                }
                move = true;
            }
        } else if (mode >= 1 && mode <= 3) {
            const int32_t co = FM::cos(angle), si = FM::sin(angle);
            // Each mode lays the ring in one plane: x and y for 1, x and z for 2, y and z for 3.
            // The unused axis keeps 0.
            if (mode == 1) a = co, b = si;
            if (mode == 2) a = co, c = si;
            if (mode == 3) b = co, c = si;
            move = true;
        }
        if (move) {
            // Moving the previous position further back adds the emission speed to the inherited
            // velocity. The shift removes the extra fixed-point scale of the product.
            p[P_PREV] = ar::sub(p[P_PREV], ar::sar(ar::mul(speed, a), FM::FIX));
            p[P_PREV + 1] = ar::sub(p[P_PREV + 1], ar::sar(ar::mul(speed, b), FM::FIX));
            p[P_PREV + 2] = ar::sub(p[P_PREV + 2], ar::sar(ar::mul(speed, c), FM::FIX));
        }
        angle = ar::add(angle, step);
    }
}

void ParticleSystem3D::tick() {
    mAlive = 0;
    // An emission below that lands in a later slot is still reached by this pass and moves at
    // once, while one in an earlier slot waits for the next tick.
    for (int32_t i = 0; i < MAX_PARTICLES; ++i) {
        int32_t* p = &mParticles[static_cast<std::size_t>(i * RECORD)];
        const int32_t life = p[P_LIFE];
        if (life < 0) continue;
        if (life == 0) {
            // The slot is free from here on and the emission below may reuse it, so its position
            // and velocity are taken first.
            p[P_LIFE] = -1;
            const core::Point3D pos(p[P_X], p[P_X + 1], p[P_X + 2]);
            const core::Point3D vel(ar::sub(pos.x, p[P_PREV]), ar::sub(pos.y, p[P_PREV + 1]),
                                    ar::sub(pos.z, p[P_PREV + 2]));
            const int32_t* D = mDefinitions->data() + p[P_DEFINITION] * DEFINITION_COLUMNS;
            const int32_t death = D[D_DEATH], death2 = D[D_DEATH2];
            if (death >= 0) addParticle(death, pos, vel);
            if (death2 >= 0) addParticle(death2, pos, vel);
            continue;
        }
        // With a factor of ONE, a life of 3 * ONE reaches 0 after three ticks, and the fourth
        // frees the slot and emits the death definitions.
        p[P_LIFE] = ar::sub(life, mBulletFactor);
        const int32_t drag = p[P_DRAG];
        // The difference must be taken before the previous position is overwritten. A drag of ONE
        // keeps the full velocity, and half of ONE halves it every tick.
        for (int k = 0; k < 3; ++k) {
            int32_t v = ar::sub(p[P_X + k], p[P_PREV + k]);
            if (drag != FM::ONE) v = ar::sar(ar::mul(drag, v), FM::FIX);
            p[P_PREV + k] = p[P_X + k];
            p[P_X + k] = ar::add(p[P_X + k], v);
        }
        // Added after the previous position was saved, so gravity becomes part of the next
        // difference and builds up. From rest at y = 100 with gravity -5 and no drag, y goes to 95
        // and then 85.
        p[P_X + 1] = ar::add(p[P_X + 1], p[P_GRAVITY]);
        if (p[P_SEQUENCE] >= 0) {
            const int32_t rows = core::RM::getHeight(p[P_SEQUENCE]);
            // The current sprite selects the cell that holds the next one, and the remainder wraps
            // the index: with 4 rows, sprite 3 leads to cell 0.
            p[P_SPRITE] = core::RM::getValue(p[P_SEQUENCE], ar::rem(ar::add(p[P_SPRITE], 1), rows));
        }
        ++mAlive;
    }
    // When every slot held a moving particle, trails could only push others out, so none are
    // emitted.
    if (mAlive >= MAX_PARTICLES) return;
    for (int32_t i = 0; i < MAX_PARTICLES; ++i) {
        int32_t* p = &mParticles[static_cast<std::size_t>(i * RECORD)];
        // Trails stop once life falls to the threshold. They start at the particle's new position
        // and inherit its velocity.
        if (p[P_LIFE] > 0 && p[P_TRAIL] >= 0 && p[P_LIFE] > p[P_TRAIL_THRESHOLD]) {
            const core::Point3D pos(p[P_X], p[P_X + 1], p[P_X + 2]);
            const core::Point3D vel(ar::sub(pos.x, p[P_PREV]), ar::sub(pos.y, p[P_PREV + 1]),
                                    ar::sub(pos.z, p[P_PREV + 2]));
            addParticle(p[P_TRAIL], pos, vel);
        }
    }
}

core::IntArray ParticleSystem3D::zptr_enumerate() {
    // Slots with a life of 0 are passed over too, so a particle waiting for its final tick is no
    // longer drawn.
    while (mEnumerationCursor < getMaxParticles() &&
           mParticles[static_cast<std::size_t>(mEnumerationCursor * RECORD + P_LIFE)] <= 0)
        ++mEnumerationCursor;
    if (mEnumerationCursor >= getMaxParticles()) return nullptr;
    const int32_t* p = &mParticles[static_cast<std::size_t>(mEnumerationCursor * RECORD)];
    const int32_t* D = mDefinitions->data() + p[P_DEFINITION] * DEFINITION_COLUMNS;
    const int64_t f = mBulletFactor;
    // The fraction of life left, ONE at birth; a bullet factor above ONE would push it past ONE.
    const int64_t r = std::clamp<int64_t>(((f - FM::ONE + p[P_LIFE]) << FM::FIX) / D[D_LIFE], 0, FM::ONE);
    // The two weights add up to ONE, so the blends of size and colour below stay between their
    // start and end values.
    const int64_t e = FM::ONE - r;
    int32_t c = p[P_START_COLOUR];
    if (p[P_COLOUR_TABLE] >= 0) {
        const std::size_t t = static_cast<std::size_t>(p[P_COLOUR_TABLE]);
        const int64_t w = mColourWidths[t];
        // Age plus the random phase picks the column, so particles born together can show
        // different colours. A masked value of half of ONE in a table 8 wide gives column 4.
        const int64_t column = (w * ((e + p[P_PHASE]) & FM::CEIL)) >> FM::FIX;
        c = (*mColourTables[t])[p[P_COLOUR_ROW] * w + column];
    }
    // Differing start and end colours replace the table's colour with a blend of each channel.
    // Alpha going from 255 to 0 is 127 at half life.
    if (p[P_START_COLOUR] != p[P_END_COLOUR]) {
        const auto s = static_cast<uint32_t>(p[P_START_COLOUR]), en = static_cast<uint32_t>(p[P_END_COLOUR]);
        int64_t ch[4];
        for (int k = 0; k < 4; ++k) {
            const int shift = 24 - 8 * k;
            ch[k] = (static_cast<int64_t>((en >> shift) & 0xFF) * e +
                     static_cast<int64_t>((s >> shift) & 0xFF) * r) >>
                    FM::FIX;
        }
        // Scales red, green and blue by the blended alpha: alpha 128 turns 200 into 100. Channel 0
        // is the alpha and stays as it is.
        if (D[D_PREMULTIPLY] != 0)
            for (int k = 1; k < 4; ++k) ch[k] = (ch[0] * ch[k]) >> 8;
        c = static_cast<int32_t>((static_cast<uint32_t>(ch[0]) << 24) | ((ch[1] & 0xFF) << 16) |
                                 ((ch[2] & 0xFF) << 8) | (ch[3] & 0xFF));
    }
    core::Array<int32_t>& out = *mRecord;
    out[0] = p[P_SPRITE];
    out[1] = static_cast<int32_t>((p[P_START_SIZE] * r + p[P_END_SIZE] * e) >> FM::FIX);
    // The factor weighs the last two positions: ONE gives the current one, and half of ONE draws a
    // particle that went from 100 to 120 at 110.
    for (int k = 0; k < 3; ++k)
        out[2 + k] = static_cast<int32_t>(
            (static_cast<int64_t>(p[P_PREV + k]) * (FM::ONE - f) + static_cast<int64_t>(p[P_X + k]) * f) >>
            FM::FIX);
    out[5] = c;
    out[6] = 1;
    // Steps past the slot just reported, otherwise the next call would return the same particle
    // again.
    ++mEnumerationCursor;
    return mRecord;
}

}  // namespace render3d
