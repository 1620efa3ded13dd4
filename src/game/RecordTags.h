#pragma once
// The tagged sections behind the progress record's rows and behind the saved level's stage: one
// writer and one reader for the game, storedump and the tests. Each section is a 4-byte tag and
// its value; a reader stops before a tag it does not know (a later game's), and older readers stop
// before all of them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game {

class RecordTags {
  public:
    static constexpr int32_t CHEATED = 0x43485444;        // "CHTD"
    static constexpr int32_t LEVEL_ENDS = 0x454E4453;     // "ENDS"
    static constexpr int32_t PENDING_POSTS = 0x504F5354;  // "POST"
    static constexpr int32_t FINISHED = 0x444F4E45;       // "DONE"
    // The locations a pending-posts mask may name.
    static constexpr int32_t LOCATIONS = 7;

    // Behind the progress rows; a section is written only when it holds something.
    struct Progress {
        // What a cheat earned: a record without it holds nothing of a cheat's.
        int32_t cheatedLevels = 0;
        int64_t cheatedAchievements = 0;
        // The count of levels that reached their result; a record without it counts none.
        int32_t levelEnds = 0;
        // The locations whose results wait for their online post (a bit per location).
        int32_t pendingPosts = 0;
    };
    // Behind the saved level's stage.
    struct SavedLevel {
        // A cheat was on in the level.
        bool cheated = false;
        // The count of results when the level was saved. A record of an older game has none and
        // reads 0: older than any result recorded since.
        int32_t levelEnds = 0;
        // The level had reached its result: it is not played on, its notices and results are due.
        bool finished = false;
    };

    static std::vector<uint8_t> write(const Progress& tags);
    static std::vector<uint8_t> write(const SavedLevel& tags);
    // Read from `bytes` (`size` of them, the record behind the rows or the stage) up to its end or
    // an unknown tag; answers how many bytes were read. Throws std::runtime_error naming a section
    // that is cut short or holds what no game writes.
    static std::size_t read(const uint8_t* bytes, std::size_t size, Progress& tags);
    static std::size_t read(const uint8_t* bytes, std::size_t size, SavedLevel& tags);
    // For a reader that does not parse the level before them (storedump, the tests): the tags
    // that end the saved level `record`, read; answers where they start (`size` when there are none).
    static std::size_t findAtEnd(const uint8_t* record, std::size_t size, SavedLevel& tags);
};

}  // namespace game
