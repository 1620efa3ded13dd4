/*
 * Keeps players, the session, score reports, achievements and used post ids in one SQLite
 * database. Opening goes through Store::open, which sets a damaged file aside, takes back a sound
 * temporary copy if there is one, and otherwise starts empty. The constructor checks the file,
 * creates the tables and prepares the statements, which live as long as the connection. Operations
 * wrap a prepared statement in a short-lived Statement, which binds, steps and resets it. Writes
 * of several steps run inside one transaction, and errors leave as StoreError or, for a damaged
 * file, DamagedDatabase. The connection has no lock of its own, so one thread at a time may use a
 * Store.
 */
#include "platform/gameservice/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Format.h"
#include "platform/DamagedFile.h"
#include "platform/Log.h"

namespace platform::gameservice {

namespace {

constexpr int kSchemaVersion = 1;

// Runs at each opening, hence IF NOT EXISTS throughout. The CHECK on session allows a single row,
// so there is at most one signed-in player. score_report has no key and keeps every report; the
// best one is picked when the board is read.
const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS player(id TEXT PRIMARY KEY, alias TEXT, created_ms INTEGER);
CREATE TABLE IF NOT EXISTS session(one INTEGER PRIMARY KEY CHECK(one = 1), player_id TEXT);
CREATE TABLE IF NOT EXISTS score_report(category TEXT, player_id TEXT, value INTEGER, reported_ms INTEGER);
CREATE INDEX IF NOT EXISTS score_by_cat ON score_report(category, reported_ms);
CREATE TABLE IF NOT EXISTS achievement(player_id TEXT, identifier TEXT, percent REAL, updated_ms INTEGER,
                                       PRIMARY KEY(player_id, identifier));
CREATE TABLE IF NOT EXISTS known(kind TEXT, name TEXT, PRIMARY KEY(kind, name));
CREATE TABLE IF NOT EXISTS taken_post(id TEXT PRIMARY KEY, player_id TEXT, taken_ms INTEGER);
)SQL";

// Each player's best report in the scope (the earliest of equal bests), then ranked over all
// players: higher value first, an equal value reported earlier first.
const char* const kBoard = R"SQL(
WITH per_player AS (
  SELECT player_id, value, reported_ms, rowid AS seq,
         ROW_NUMBER() OVER (PARTITION BY player_id ORDER BY value DESC, reported_ms, rowid) AS n
  FROM score_report WHERE category = ?1 AND reported_ms >= ?2),
ranked AS (
  SELECT player_id, value, ROW_NUMBER() OVER (ORDER BY value DESC, reported_ms, seq) AS rank
  FROM per_player WHERE n = 1)
SELECT player_id, value, rank, rank >= ?3 AND rank < ?4 AS in_page, player_id IS ?5 AS is_local
FROM ranked WHERE (rank >= ?3 AND rank < ?4) OR player_id IS ?5 ORDER BY rank
)SQL";

// Every database file holds at least one page, of 512 bytes or more.
constexpr long long kSmallestDatabase = 512;

// The journals and the write-ahead journal's index belong to the database file they sit beside.
const std::vector<std::string> kJournalFiles = {"-wal", "-shm", "-journal"};

// The file layer opens no link, and would take a folder for a file it cannot open and a FIFO for
// an empty database: none of them is one.
const char* const kNotRegular = "not a regular file";

std::string damagedText(const std::string& why) { return "database file is damaged: " + why; }

// The low byte is the primary code, the rest refines it: SQLITE_CORRUPT_INDEX is 779, and 779 &
// 0xFF is 11, SQLITE_CORRUPT.
bool isDamage(int rc) {
    rc &= 0xFF;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Anything at the name, a link to nothing too.
bool exists(const std::string& path) {
    // lstat looks at the name itself and does not follow a link, so a dangling link still counts
    // as present.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void setAside(const std::string& path, const std::string& why) {
    if (const int err = setAsideDamaged(path, why, kJournalFiles))
        throw StoreError(core::msg("cannot set aside ", path, ": ", std::strerror(err)));
}

// A missing database comes back from its temporary copy when that one is sound.
void takeBack(const std::string& path, const std::string& tmp) {
    // Opening the copy runs all the constructor's checks, and the temporary is closed again before
    // anything is renamed. A damaged copy is set aside and path stays missing; any other error
    // goes on to the caller with the copy left where it is.
    try {
        Store sound(tmp);
    } catch (const DamagedDatabase& e) {
        setAside(tmp, e.what());
        return;
    }
    // Closed, the copy's journal is folded into it; a journal left behind goes along.
    for (const std::string& suffix : kJournalFiles) {
        const std::string from = tmp + suffix, to = path + suffix;
        // ENOENT is the usual case, as a clean close leaves no journal.
        if (std::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT)
            throw StoreError(core::msg("cannot take back ", from, ": ", std::strerror(errno)));
    }
    // The database moves last, so it does not appear under its real name before its journals are
    // there.
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw StoreError(core::msg("cannot take back ", tmp, ": ", std::strerror(errno)));
    log::write(core::msg(path, ": missing; taken back from ", tmp));
}

// The system's file layer with one change: the names of the files it opens are taken as given.
// Its own first resolves every link in them, /proc/self/fd/N among them, back to the folder's
// whole path, which it takes only up to 512 bytes long. The layer's name, registered on first use.
const char* folderFiles() {
    static const char* const name = [] {
        // SQLite keeps the pointer to a registered layer, so the struct must outlive every
        // connection; static storage sees to that. The copy keeps the system layer's other
        // functions.
        static sqlite3_vfs vfs = *sqlite3_vfs_find(nullptr);
        static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
        vfs.zName = "vortana-folder";
        vfs.pNext = nullptr;
        vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
            // Relative names still go through the system's own resolution, as SQLite needs an
            // absolute name here.
            if (name[0] != '/') return base->xFullPathname(base, name, size, out);
            const std::size_t n = std::strlen(name);
            // size counts the closing zero: a name of 100 bytes needs a size of at least 101.
            if (n + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
            std::memcpy(out, name, n + 1);
            return SQLITE_OK;
        };
        // The 0 leaves the system's layer as the default, so only connections that ask for this
        // one by name get it.
        sqlite3_vfs_register(&vfs, 0);
        return vfs.zName;
    }();
    return name;
}

std::string columnText(sqlite3_stmt* s, int i) {
    // NULL comes back as an empty string. The byte count is asked for after the text, so it is the
    // length of the UTF-8 form, and zeros inside the text survive.
    const unsigned char* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

}  // namespace

// Binds, steps and always resets its statement, so a failure leaves nothing half-run.
class Store::Statement {
  public:
    Statement(Store& store, sqlite3_stmt* s) : mStore(store), mS(s) {}
    ~Statement() {
        // The result repeats the error of a failed step, which step() has already thrown, so it is
        // not looked at.
        sqlite3_reset(mS);
        // A reset keeps the bound values; clearing them stops one call's arguments from reaching
        // the next.
        sqlite3_clear_bindings(mS);
    }
    Statement& text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, so v need not outlive the call.
        check(sqlite3_bind_text(mS, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& optText(int i, const std::optional<std::string>& v) {
        if (v) return text(i, *v);
        check(sqlite3_bind_null(mS, i));
        return *this;
    }
    Statement& int64(int i, int64_t v) {
        check(sqlite3_bind_int64(mS, i, v));
        return *this;
    }
    Statement& real(int i, double v) {
        check(sqlite3_bind_double(mS, i, v));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(mS);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        mStore.fail("step");
    }
    void run() {
        while (step()) {
        }
    }
    sqlite3_stmt* get() const { return mS; }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) mStore.fail("bind");
    }
    Store& mStore;
    sqlite3_stmt* mS;
};

// Throws DamagedDatabase for a file that open() should set aside, and StoreError for trouble that
// leaves the file alone, such as a folder that cannot be opened or a newer schema.
Store::Store(const std::string& path) {
    struct stat st;
    std::string name = path;
    if (path != ":memory:") {
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) throw DamagedDatabase(kNotRegular);
            // SQLite would take a file of 0 bytes for a new database and lose the fact that
            // something was cut off.
            if (st.st_size < kSmallestDatabase)
                throw DamagedDatabase(damagedText(core::msg("only ", st.st_size, " bytes")));
        }
        // A FIFO at a journal's name would be taken for a journal that cannot be read.
        for (const std::string& suffix : kJournalFiles)
            if (::lstat((path + suffix).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                throw StoreError(
                    core::msg("game service database journal ", path, suffix, ": ", kNotRegular));
        // Opened through its folder, so that the database's name is short whatever the folder's
        // path: any folder the record stores can save in serves the database too.
        const std::size_t slash = path.rfind('/');
        // For "/data/gs.db" the folder is "/data", and with descriptor 7 the name becomes
        // "/proc/self/fd/7/gs.db". Without a slash, slash + 1 wraps to 0 and the whole path is the
        // file name.
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : path.substr(0, slash);
        // Stays open as long as the connection, because SQLite reaches the journals through the
        // same descriptor path.
        mFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFolder < 0)
            throw StoreError(core::msg("game service database ", path, ": ", std::strerror(errno)));
        name = core::msg("/proc/self/fd/", mFolder, "/", path.substr(slash + 1));
    }
    int rc =
        sqlite3_open_v2(name.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        path == ":memory:" ? nullptr : folderFiles());
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. Its message belongs to that
        // handle, so it is copied before the close.
        std::string why = mDb ? sqlite3_errmsg(mDb) : sqlite3_errstr(rc);
        sqlite3_close(mDb);
        mDb = nullptr;
        closeFolder();
        throw StoreError(core::msg("game service database ", path, ": ", why));
    }
    try {
        // Waits up to 5000 ms for a lock held by another connection before giving up with an
        // error.
        sqlite3_busy_timeout(mDb, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // Reads every page once, without the slower cross-checks of the indexes: a damaged file
        // shows at the start, not at some later write.
        {
            // The argument stops the check at the first problem; a sound file answers with the
            // single row "ok".
            sqlite3_stmt* check = prepare("PRAGMA quick_check(1)");
            Statement s(*this, check);
            std::string result = s.step() ? columnText(check, 0) : "no answer";
            std::replace(result.begin(), result.end(), '\n', ' ');
            if (result != "ok") throw DamagedDatabase(damagedText(result));
        }
        // A new file reads 0, so it gets the tables and the stamp 1. A file stamped 2 is refused
        // with StoreError and stays in place.
        sqlite3_stmt* version = prepare("PRAGMA user_version");
        int found = 0;
        {
            Statement s(*this, version);
            if (s.step()) found = sqlite3_column_int(version, 0);
        }
        if (found > kSchemaVersion)
            throw StoreError(core::msg("schema version ", found, " is newer than ", kSchemaVersion));
        exec(kSchema);
        // The 1 is written out here and has to change together with kSchemaVersion.
        if (found < kSchemaVersion) exec("PRAGMA user_version=1");

        // Prepared only after the schema has run: against a missing table prepare() would report
        // damage. IMMEDIATE takes the write lock at BEGIN, not at the first write inside the
        // transaction.
        mBegin = prepare("BEGIN IMMEDIATE");
        mCommit = prepare("COMMIT");
        mRollback = prepare("ROLLBACK");
        mClearKnown = prepare("DELETE FROM known");
        mAddKnown = prepare("INSERT OR IGNORE INTO known(kind, name) VALUES(?1, ?2)");
        mIsKnown = prepare("SELECT 1 FROM known WHERE kind = ?1 AND name = ?2");
        mGetSession = prepare("SELECT player_id FROM session WHERE one = 1 AND player_id IS NOT NULL");
        mSetSession = prepare(
            "INSERT INTO session(one, player_id) VALUES(1, ?1) "
            "ON CONFLICT(one) DO UPDATE SET player_id = excluded.player_id");
        mClearSession = prepare("DELETE FROM session");
        // A NULL alias leaves the stored one as it is, and created_ms keeps its first value.
        mAddPlayer = prepare(
            "INSERT INTO player(id, alias, created_ms) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(id) DO UPDATE SET alias = COALESCE(excluded.alias, player.alias)");
        mAddScore = prepare(
            "INSERT INTO score_report(category, player_id, value, reported_ms) VALUES(?1, ?2, ?3, ?4)");
        mBoard = prepare(kBoard);
        // Progress never goes down: with 40 stored, a report of 30 changes neither percent nor
        // time, while 60 replaces both.
        mSetAchievement = prepare(
            "INSERT INTO achievement(player_id, identifier, percent, updated_ms) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(player_id, identifier) DO UPDATE SET "
            "updated_ms = CASE WHEN excluded.percent > achievement.percent THEN excluded.updated_ms "
            "ELSE achievement.updated_ms END, "
            "percent = MAX(achievement.percent, excluded.percent)");
        mAchievements =
            prepare("SELECT identifier, percent FROM achievement WHERE player_id = ?1 ORDER BY identifier");
        mResetAchievements = prepare("DELETE FROM achievement WHERE player_id = ?1");
        mTakePost = prepare("INSERT OR IGNORE INTO taken_post(id, player_id, taken_ms) VALUES(?1, ?2, ?3)");
    } catch (...) {
        // The destructor does not run when a constructor throws, so its work is done here.
        // Statements go first, since sqlite3_close refuses a connection that still has some.
        for (sqlite3_stmt* s : mStatements) sqlite3_finalize(s);
        sqlite3_close(mDb);
        closeFolder();
        throw;
    }
}

void Store::closeFolder() {
    if (mFolder >= 0) ::close(mFolder);
    mFolder = -1;
}

// The .tmp copy is tried in two cases: before opening when the database is missing, and after a
// damaged one has been set aside. With no sound copy, the last line creates an empty database. An
// error other than damage is passed on and moves nothing.
std::unique_ptr<Store> Store::open(const std::string& path) {
    if (path == ":memory:") return std::make_unique<Store>(path);
    const std::string tmp = path + ".tmp";
    if (!exists(path) && exists(tmp)) takeBack(path, tmp);
    try {
        return std::make_unique<Store>(path);
    } catch (const DamagedDatabase& e) {
        setAside(path, e.what());
    }
    if (exists(tmp)) takeBack(path, tmp);
    return std::make_unique<Store>(path);
}

Store::~Store() {
    for (sqlite3_stmt* s : mStatements) sqlite3_finalize(s);
    sqlite3_close(mDb);
    closeFolder();
}

// Only at the start: a statement of ours that the file's tables refuse is a schema not ours.
sqlite3_stmt* Store::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(mDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc == SQLITE_ERROR) throw DamagedDatabase(damagedText(core::msg("schema: ", sqlite3_errmsg(mDb))));
    if (rc != SQLITE_OK) fail("prepare");
    // From here on the list owns the statement; the destructor or the constructor's catch
    // finalizes it.
    mStatements.push_back(s);
    return s;
}

// Only for the fixed texts of this file: the schema and pragmas.
void Store::exec(const char* sql) {
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("set-up");
}

void Store::fail(const char* what) {
    // The connection holds only its latest error, so this must run before any other call on mDb;
    // the text is copied into the exception before unwinding resets the statement.
    if (isDamage(sqlite3_extended_errcode(mDb))) throw DamagedDatabase(damagedText(sqlite3_errmsg(mDb)));
    throw StoreError(core::msg("game service database (", what, "): ", sqlite3_errmsg(mDb)));
}

// Replaces both lists in one transaction, so a failure halfway keeps the old ones. Each temporary
// Statement resets at the end of its line, which lets the loops run the same prepared statement
// again.
void Store::setKnown(const std::vector<std::string>& categories,
                     const std::vector<std::string>& identifiers) {
    Statement(*this, mBegin).run();
    try {
        Statement(*this, mClearKnown).run();
        for (const auto& c : categories) Statement(*this, mAddKnown).text(1, "category").text(2, c).run();
        for (const auto& i : identifiers) Statement(*this, mAddKnown).text(1, "achievement").text(2, i).run();
        Statement(*this, mCommit).run();
    } catch (...) {
        // An open transaction would make the next BEGIN fail.
        Statement(*this, mRollback).run();
        throw;
    }
}

bool Store::isKnown(const std::string& kind, const std::string& name) {
    return Statement(*this, mIsKnown).text(1, kind).text(2, name).step();
}

// A flag pragma takes effect when compiled, so it is not kept prepared.
void Store::setReadOnly(bool readOnly) { exec(readOnly ? "PRAGMA query_only=1" : "PRAGMA query_only=0"); }

std::optional<std::string> Store::sessionPlayer() {
    Statement s(*this, mGetSession);
    if (!s.step()) return std::nullopt;
    return columnText(s.get(), 0);
}

// Player row and session change together or not at all. No player means signing out, which removes
// the session row and keeps the player's scores and achievements.
void Store::setSession(const std::optional<std::string>& player, const std::string& alias, int64_t nowMs) {
    Statement(*this, mBegin).run();
    try {
        if (player) {
            std::optional<std::string> a;
            // An empty alias is bound as NULL, which keeps the alias already stored.
            if (!alias.empty()) a = alias;
            Statement(*this, mAddPlayer).text(1, *player).optText(2, a).int64(3, nowMs).run();
            Statement(*this, mSetSession).text(1, *player).run();
        } else {
            Statement(*this, mClearSession).run();
        }
        Statement(*this, mCommit).run();
    } catch (...) {
        Statement(*this, mRollback).run();
        throw;
    }
}

// Runs write at most once per post id. The first "p7" inserts a row, runs write and returns true;
// a second "p7" inserts nothing, skips write and returns false. An empty id is not tracked, so
// write runs every time.
template <class Write>
bool Store::once(const std::string& postId, const std::string& player, int64_t nowMs, Write write) {
    if (postId.empty()) {
        write();
        return true;
    }
    Statement(*this, mBegin).run();
    try {
        Statement(*this, mTakePost).text(1, postId).text(2, player).int64(3, nowMs).run();
        // Has to be read before write(), whose own insert would replace the count.
        const bool taken = sqlite3_changes(mDb) > 0;
        if (taken) write();
        Statement(*this, mCommit).run();
        return taken;
    } catch (...) {
        // Takes the post id back along with the write, so a later attempt with the same id still
        // counts.
        Statement(*this, mRollback).run();
        throw;
    }
}

bool Store::addScore(const std::string& category, const std::string& player, int64_t value, int64_t nowMs,
                     const std::string& postId) {
    return once(postId, player, nowMs, [&] {
        Statement(*this, mAddScore).text(1, category).text(2, player).int64(3, value).int64(4, nowMs).run();
    });
}

// Returns the ranks from first up to but not including first + count, and the local player's score
// even when it lies outside them. Say A reports 80 at ms 5 and B 80 at ms 3: B ranks 1 and A 2.
// With first 1, count 1 and A as local player, page holds B and local holds A.
Store::Board Store::loadScores(const std::string& category, int64_t sinceMs, int64_t first, int64_t count,
                               const std::optional<std::string>& localPlayer) {
    Board board;
    Statement s(*this, mBoard);
    s.text(1, category).int64(2, sinceMs).int64(3, first).int64(4, first + count).optText(5, localPlayer);
    while (s.step()) {
        Score score{columnText(s.get(), 0), sqlite3_column_int64(s.get(), 1),
                    static_cast<int>(std::min<int64_t>(sqlite3_column_int64(s.get(), 2), INT32_MAX))};
        // Copied before the next line moves score away; a local player inside the page appears in
        // both.
        if (sqlite3_column_int(s.get(), 4)) board.local = score;
        if (sqlite3_column_int(s.get(), 3)) board.page.push_back(std::move(score));
    }
    return board;
}

bool Store::reportAchievement(const std::string& player, const std::string& identifier, double percent,
                              int64_t nowMs, const std::string& postId) {
    return once(postId, player, nowMs, [&] {
        Statement(*this, mSetAchievement)
            .text(1, player)
            .text(2, identifier)
            .real(3, percent)
            .int64(4, nowMs)
            .run();
    });
}

std::vector<AchievementInfo> Store::achievements(const std::string& player) {
    std::vector<AchievementInfo> out;
    Statement s(*this, mAchievements);
    s.text(1, player);
    while (s.step()) out.push_back({columnText(s.get(), 0), sqlite3_column_double(s.get(), 1)});
    return out;
}

// The used post ids stay, so a report repeated after a reset under its old id is still turned
// away.
void Store::resetAchievements(const std::string& player) {
    Statement(*this, mResetAchievements).text(1, player).run();
}

}  // namespace platform::gameservice
