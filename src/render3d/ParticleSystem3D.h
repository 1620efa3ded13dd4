#pragma once
// The particle pool: MAX_PARTICLES particles of 21 ints each in one preallocated array, moved in
// fixed point once per game tick. What a particle does is a row of the particle definition table
// (27 columns, see the checks below); the sprite entry table (six ints an entry: texture, u, v,
// width, height, pass) is handed to the renderer unchanged. Emission, ticking and enumeration
// allocate nothing.
//
// Particle record: 0-2 position, 3-5 previous position (velocity = position - previous), 6 start
// ARGB, 7 end ARGB, 8 definition, 9 drag, 10 life (ticks * ONE, -1 free), 11 start size, 12 end
// size, 13 gravity, 14 trail definition, 15 trail threshold, 16 colour table (-1 none), 17 its
// phase, 18 its row, 19 sprite entry, 20 sprite sequence resource (-1 none).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render3d/IParticleSystem3D.h"

namespace render3d {

class ParticleSystem3D : public virtual IParticleSystem3D {
  public:
    static constexpr const char* CLASS_NAME = "render3d.ParticleSystem3D";
    static int32_t MAX_PARTICLES;
    static void ParticleSystem3D_globalStaticCreate();

    static constexpr int32_t RECORD = 21;
    static constexpr int32_t DEFINITION_COLUMNS = 27;
    static constexpr int32_t SPRITE_ENTRY_INTS = 6;
    // Definition columns.
    static constexpr int32_t D_SPRITE = 0, D_SEQUENCE = 1, D_GRAVITY = 2, D_LIFE = 3, D_COUNT = 4,
                             D_START_SIZE = 5, D_END_SIZE = 6, D_START_COLOUR = 7, D_END_COLOUR = 10,
                             D_COLOUR_TABLE = 11, D_PHASE_RANGE = 12, D_PREMULTIPLY = 13, D_DEATH = 14,
                             D_DEATH2 = 15, D_TRAIL = 16, D_TRAIL_THRESHOLD = 17, D_DRAG_MIN = 18,
                             D_DRAG_MAX = 19, D_SPEED_MIN = 20, D_SPEED_MAX = 21, D_DIRECTION = 22,
                             D_JITTER = 25, D_MODE = 26;
    // Record fields.
    static constexpr int32_t P_X = 0, P_PREV = 3, P_START_COLOUR = 6, P_END_COLOUR = 7, P_DEFINITION = 8,
                             P_DRAG = 9, P_LIFE = 10, P_START_SIZE = 11, P_END_SIZE = 12, P_GRAVITY = 13,
                             P_TRAIL = 14, P_TRAIL_THRESHOLD = 15, P_COLOUR_TABLE = 16, P_PHASE = 17,
                             P_COLOUR_ROW = 18, P_SPRITE = 19, P_SEQUENCE = 20;

    // Columns and rows of a table resource, or (-1, -1) when it does not exist.
    using TableSize = std::function<std::pair<int32_t, int32_t>(int32_t id)>;
    // Why a definition row cannot be used, or empty when it can: life above 0, a ring mode with a
    // non-zero count, a colour table of at least one column and row, death and trail definitions
    // below `rows`, a first sprite entry below `spriteEntries`, a sequence table with rows.
    static std::string checkDefinition(const int32_t* row, int32_t rows, int32_t spriteEntries,
                                       const TableSize& tableSize);

    // Reads both tables through the resource manager. Rows that fail checkDefinition are logged
    // once and emit nothing; a definition table without 27 columns has no usable row.
    ParticleSystem3D(int32_t spriteTable, int32_t definitionTable);

    int32_t getMaxParticles() override { return MAX_PARTICLES; }
    core::IntArray getParticleDefinitions() override { return mSpriteEntries; }
    void reset() override;
    void addParticle(int32_t definition, const core::Point3D& position) override;
    void addParticle(int32_t definition, const core::Point3D& position,
                     const core::Point3D& velocity) override;
    void tick() override;
    void setBulletFactor(int32_t factor) override { mBulletFactor = factor; }
    void resetEnumeration() override { mEnumerationCursor = 0; }
    core::IntArray zptr_enumerate() override;

    // Particles moved by the last tick.
    int32_t getAlive() const { return mAlive; }
    // The record of slot i (tests and tools).
    const int32_t* particle(int32_t i) const { return &mParticles[static_cast<std::size_t>(i * RECORD)]; }
    int32_t getSlotCursor() const { return mSlotCursor; }
    int32_t getDefinitionCount() const { return mDefinitionCount; }
    bool isDefinitionUsable(int32_t d) const;

  private:
    int32_t* getNext();
    void emit(int32_t d, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz);

    int32_t mAlive = 0;
    std::vector<int32_t> mParticles;
    core::IntArray mSpriteEntries;
    core::IntArray mDefinitions;
    int32_t mDefinitionCount = 0;
    std::vector<uint8_t> mUsable;
    std::vector<core::IntArray> mColourTables;
    std::vector<int32_t> mColourWidths;
    std::vector<int32_t> mColourHeights;
    core::IntArray mRecord;
    int32_t mEnumerationCursor = 0;
    int32_t mSlotCursor = 0;
    int32_t mBulletFactor;
};

}  // namespace render3d
