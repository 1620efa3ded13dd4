// A child process reports scores one after another and tells the parent of each success; it is
// killed with SIGKILL at random moments. After every kill the database must open, keep the
// session and hold every score whose success the child received.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "Support.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {

// 40 kills, or as many as VORTANA_GAMESERVICE_KILLS asks for a longer run.
int killCount() {
    constexpr int kDefault = 40;
    const char* text = std::getenv("VORTANA_GAMESERVICE_KILLS");
    if (!text || !*text) return kDefault;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 10000000) {
        ADD_FAILURE() << "VORTANA_GAMESERVICE_KILLS=" << text << " is not a count of kills";
        return kDefault;
    }
    return static_cast<int>(n);
}

const char* const kCategory = "vortana.global";

LocalGameServiceConfig fileConfig(const std::string& path) {
    LocalGameServiceConfig c;
    c.databasePath = path;
    return c;
}

[[noreturn]] void reporterLoop(const std::string& path, int fd, int64_t firstValue) {
    LocalGameService service(fileConfig(path));
    if (!service.isAuthenticated() && !service.signIn("survivor")) _exit(3);
    for (int64_t value = firstValue;; value++) {
        auto p = std::make_shared<std::promise<bool>>();
        auto done = p->get_future();
        service.reportScore(kCategory, value, [p](const Error* e) { p->set_value(e == nullptr); });
        if (!done.get()) _exit(3);
        if (write(fd, &value, sizeof value) != sizeof value) _exit(4);
    }
}

bool readValue(int fd, int64_t& v) {
    std::size_t got = 0;
    while (got < sizeof v) {
        ssize_t r = read(fd, reinterpret_cast<char*>(&v) + got, sizeof v - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

TEST(GameServiceKill, AReportedSuccessSurvivesSigkill) {
    const std::string dir = testsupport::makeTempFolder("gameservice-kill");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/gameservice.db";
    const int kills = killCount();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(kills) + " kills");
    std::mt19937 rng(seed);

    int64_t confirmed = -1;
    for (int round = 0; round < kills; round++) {
        SCOPED_TRACE("kill " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            try {
                reporterLoop(path, fds[1], static_cast<int64_t>(round) * 1000000);
            } catch (...) {
                _exit(2);
            }
        }
        close(fds[1]);
        const int messages = std::uniform_int_distribution<int>(0, 6)(rng);
        int64_t v = 0;
        for (int i = 0; i < messages && readValue(fds[0], v); i++) confirmed = v;
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the reporter stopped by itself, status " << status;
        while (readValue(fds[0], v)) confirmed = v;
        close(fds[0]);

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
