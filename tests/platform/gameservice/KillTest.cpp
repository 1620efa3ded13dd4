// A child process reports scores one after another and tells the parent of each success; it is
// killed with SIGKILL at random moments. After every kill the database must open, keep the
// session and hold every score whose success the child received.
#include <unistd.h>

#include <random>

#include "Support.h"
#include "support/KillLoop.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {

const char* const kCategory = "vortana.global";

LocalGameServiceConfig fileConfig(const std::string& path) {
    LocalGameServiceConfig c;
    c.databasePath = path;
    return c;
}

// Started afresh by the kill loop with the database's path and the first value to report.
[[noreturn]] void reporterLoop(int fd, const std::vector<std::string>& args) {
    if (args.size() != 2) _exit(5);
    const int64_t firstValue = std::stoll(args[1]);
    LocalGameService service(fileConfig(args[0]));
    if (!service.isAuthenticated() && !service.signIn("survivor")) _exit(3);
    for (int64_t value = firstValue;; value++) {
        auto p = std::make_shared<std::promise<bool>>();
        auto done = p->get_future();
        service.reportScore(kCategory, value, [p](const Error* e) { p->set_value(e == nullptr); });
        if (!done.get()) _exit(3);
        if (write(fd, &value, sizeof value) != sizeof value) _exit(4);
    }
}

KILL_CHILD(reporter, reporterLoop);

}  // namespace

TEST(GameServiceKill, AReportedSuccessSurvivesSigkill) {
    const std::string dir = testsupport::makeTempFolder("gameservice-kill");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/gameservice.db";
    // 40 kills, or as many as VORTANA_GAMESERVICE_KILLS asks for a longer run.
    const int kills = testsupport::killCount("VORTANA_GAMESERVICE_KILLS", 40);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(kills) + " kills");
    std::mt19937 rng(seed);

    int64_t confirmed = -1;
    for (int round = 0; round < kills; round++) {
        SCOPED_TRACE("kill " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(testsupport::killAtRandom<int64_t>(
            rng, 6, 3000, "reporter", {path, std::to_string(static_cast<int64_t>(round) * 1000000)},
            [&](int64_t v) { confirmed = v; }));

        LocalGameService reopened(fileConfig(path));
        if (confirmed < 0) {
            // Killed before its first success: the database still opens.
            EXPECT_TRUE(reopened.signIn("probe"));
            EXPECT_TRUE(reopened.signOut());
            continue;
        }
        ASSERT_EQ(reopened.playerId(), std::optional<std::string>("survivor"));
        Board b = loadScores(reopened, kCategory, TimeScope::AllTime, 1, 1);
        ASSERT_FALSE(b.error.has_value()) << b.error->description;
        ASSERT_TRUE(b.local.has_value());
        // Values only grow, so the best is the last report that reached the disk.
        EXPECT_GE(b.local->value, confirmed);
        EXPECT_LT(b.local->value, static_cast<int64_t>(round + 1) * 1000000);
    }
    EXPECT_GE(confirmed, 0) << "no report ever succeeded before a kill";
    testsupport::removeFolder(dir);
}
