#pragma once
// The game service's database: one SQLite connection, used by one thread only (the service's
// worker). Write-ahead journal with full synchronisation, so a write that returned survives a
// kill. Every statement is prepared once; the caller's texts only ever travel as bound values.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gameservice/GameService.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::gameservice {

// The database refused (full disk, read-only, damaged file).
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The database file is damaged (not a database, cut short, malformed pages, a schema not ours), or
// what is at its name is no file (a folder, a FIFO, a socket, a link).
class DamagedDatabase : public StoreError {
  public:
    using StoreError::StoreError;
};

class Store {
  public:
    // path: a file, or ":memory:". Creates the schema when missing. Throws StoreError, and
    // DamagedDatabase when the file is damaged or no regular file; StoreError when one of its
    // journals' names holds anything but a regular file.
    explicit Store(const std::string& path);
    // The database at path as the service keeps it: a damaged file, or anything but a regular
    // file, is set aside as PATH.damaged, or PATH.damaged.1, .2, ... when that is taken (its
    // journals beside it), with one line in the log, and a new database is made; a missing one is
    // first taken back from PATH.tmp when that is a sound database (a damaged PATH.tmp is set
    // aside the same way). Throws StoreError.
    static std::unique_ptr<Store> open(const std::string& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Replaces the names strict mode accepts ("category" and "achievement").
    void setKnown(const std::vector<std::string>& categories, const std::vector<std::string>& identifiers);
    bool isKnown(const std::string& kind, const std::string& name);
    // Refuses every write from now on (or again accepts them).
    void setReadOnly(bool readOnly);

    std::optional<std::string> sessionPlayer();
    // Records the player (alias kept when empty) and makes it the signed-in one; none signs out.
    void setSession(const std::optional<std::string>& player, const std::string& alias, int64_t nowMs);

    // postId (empty: none) is taken in the same transaction as the row: false, and nothing
    // written, when it was taken before.
    bool addScore(const std::string& category, const std::string& player, int64_t value, int64_t nowMs,
                  const std::string& postId = "");
    struct Board {
        std::vector<Score> page;
        std::optional<Score> local;
    };
    // Each player's best since sinceMs, ranked (ties: the earlier report first); the ranks
    // first .. first + count - 1 and localPlayer's entry.
    Board loadScores(const std::string& category, int64_t sinceMs, int64_t first, int64_t count,
                     const std::optional<std::string>& localPlayer);

    // Keeps the larger of the stored and the given percent; postId as for addScore.
    bool reportAchievement(const std::string& player, const std::string& identifier, double percent,
                           int64_t nowMs, const std::string& postId = "");
    std::vector<AchievementInfo> achievements(const std::string& player);
    void resetAchievements(const std::string& player);

  private:
    class Statement;
    sqlite3_stmt* prepare(const char* sql);
    void exec(const char* sql);
    [[noreturn]] void fail(const char* what);
    void closeFolder();
    // Runs write in one transaction with the taking of postId; false when postId was taken.
    template <class Write>
    bool once(const std::string& postId, const std::string& player, int64_t nowMs, Write write);

    sqlite3* mDb = nullptr;
    int mFolder = -1;  // the database's folder, which its name goes through
    std::vector<sqlite3_stmt*> mStatements;
    sqlite3_stmt* mBegin = nullptr;
    sqlite3_stmt* mCommit = nullptr;
    sqlite3_stmt* mRollback = nullptr;
    sqlite3_stmt* mClearKnown = nullptr;
    sqlite3_stmt* mAddKnown = nullptr;
    sqlite3_stmt* mIsKnown = nullptr;
    sqlite3_stmt* mGetSession = nullptr;
    sqlite3_stmt* mSetSession = nullptr;
    sqlite3_stmt* mClearSession = nullptr;
    sqlite3_stmt* mAddPlayer = nullptr;
    sqlite3_stmt* mAddScore = nullptr;
    sqlite3_stmt* mBoard = nullptr;
    sqlite3_stmt* mSetAchievement = nullptr;
    sqlite3_stmt* mAchievements = nullptr;
    sqlite3_stmt* mResetAchievements = nullptr;
    sqlite3_stmt* mTakePost = nullptr;
};

}  // namespace platform::gameservice
