/*
 * Tests the path a link takes from settings text, through the Bundle's values and the URL check,
 * to being opened, recorded or refused. The later tests start from a hook or a game action, which
 * queues work for the main thread, so they mark the test thread as main, reopen the queue, act,
 * drain it and then read the captured debug lines. Settings, the record-only flag, the debug sink
 * and signal handling outlive a single test, which is why tests put back what they change.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/ClassRegistrations.h"
#include "core/app/ActionHandler.h"
#include "core/nativewrappers/LinkHooks.h"
#include "debug/Debug.h"
#include "game/Game.h"
#include "game/GameCenterPrefix.h"
#include "game/GameFeatures.h"
#include "game/GetMoreGamesPLUMO.h"
#include "platform/Bundle.h"
#include "platform/Links.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"
#include "support/TempFolder.h"

using platform::Bundle;
using platform::Links;

namespace {
// Captures debug lines for as long as it lives. The sink holds a pointer to this object, so the
// object must stay where it was built.
struct Log {
    // Guards the lines, since the game thread and the test thread can both log.
    std::mutex m;
    std::vector<std::string> lines;
    debug::Debug::Sink old;
    Log() {
        old = debug::Debug::setSink([this](const std::string& l) {
            std::lock_guard<std::mutex> g(m);
            lines.push_back(l);
        });
    }
    // Puts the previous sink back before the members go, so no later line is written into a dead
    // object.
    ~Log() { debug::Debug::setSink(old); }
    // Hands over the lines and leaves the list empty, so a second call returns just what was
    // logged since the first.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(m);
        return std::exchange(lines, {});
    }
    // Without the lines naming each action run.
    std::vector<std::string> takeOthers() {
        std::vector<std::string> out;
        for (auto& l : take())
            if (l.rfind("action ", 0) != 0) out.push_back(l);
        return out;
    }
};

// Resets first, so a key the text leaves out has its default rather than a value from an earlier
// call. A failed assertion here returns from this helper alone; the calling test goes on.
void settings(const std::string& text) {
    Bundle::reset();
    std::string error;
    ASSERT_TRUE(Bundle::parseSettings(text, "test", error)) << error;
}
}  // namespace

TEST(Bundle, SettingsReplaceTheDefaultsAndAnEmptyValueRemovesAnEntry) {
    Bundle::reset();
    EXPECT_EQ(Bundle::infoValue("BUYLink"), std::string(Bundle::DEFAULT_BUY_LINK));
    EXPECT_EQ(Bundle::infoValue("GMGLink"), std::string(Bundle::DEFAULT_GMG_LINK));
    EXPECT_EQ(Bundle::infoValue("CFBundleIdentifier"), std::string(Bundle::DEFAULT_BUNDLE_ID));
    // The comment and blank line are skipped, spaces around key and value are trimmed, and the
    // empty GMGLink removes its default.
    settings("# links\n  BUYLink = https://example.org/buy  \n\nGMGLink=\n");
    EXPECT_EQ(Bundle::infoValue("BUYLink"), std::string("https://example.org/buy"));
    EXPECT_FALSE(Bundle::infoValue("GMGLink"));
    EXPECT_FALSE(Bundle::infoValue("Other"));

    std::string error;
    // The first line is valid but the second has no '=', so the parse fails and even the valid
    // first line is not applied.
    EXPECT_FALSE(Bundle::parseSettings("BUYLink = https://a.example\njust words\n", "s.ini", error));
    EXPECT_EQ(error, "s.ini:2: expected 'Key = value'");
    EXPECT_EQ(Bundle::infoValue("BUYLink"), std::string("https://example.org/buy"));  // left as it was
    EXPECT_FALSE(Bundle::loadSettings("/nonexistent/vortana.ini", error));
    EXPECT_NE(error.find("/nonexistent/vortana.ini"), std::string::npos);
    Bundle::reset();
}

TEST(GameCenterPrefix, BundleIdentifierAndADot) {
    settings("CFBundleIdentifier = org.example.vortana\n");
    EXPECT_EQ(game::GameCenterPrefix::getGameCenterPrefix(), core::String(u"org.example.vortana."));
    // The note is four bytes in UTF-8 and a surrogate pair in UTF-16, so a byte-by-byte conversion
    // would fail here.
    settings("CFBundleIdentifier = org.\xc3\xa9xample.\xf0\x9f\x8e\xb5\n");  // é and a non-BMP note
    EXPECT_EQ(game::GameCenterPrefix::getGameCenterPrefix(), core::String(u"org.\u00e9xample.\U0001F3B5."));
    // With the identifier removed the prefix is null, not a lone dot.
    settings("CFBundleIdentifier =\n");
    EXPECT_FALSE(game::GameCenterPrefix::getGameCenterPrefix());
    Bundle::reset();
}

TEST(Links, OnlyHttpAndHttpsUrlsCanBeOpened) {
    // The scheme is matched without regard to case.
    for (const char* ok : {"https://example.org/buy", "http://example.org", "HTTPS://Example.org/x?y=1#z"})
        EXPECT_TRUE(Links::isOpenable(ok)) << ok;
    // Besides other schemes, these cover a missing host, a space, a trailing newline, a leading
    // dash and a missing scheme.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "https://",
                            "https:///x", "https://exa mple.org", "https://example.org/\n",
                            "mailto:a@example.org", "", "-https://example.org", "example.org"})
        EXPECT_FALSE(Links::isOpenable(bad)) << bad;
    std::string why;
    EXPECT_EQ(Links::open("javascript:alert(1)", why), Links::Result::Refused);
    EXPECT_NE(why.find("not an http or https URL"), std::string::npos);
    EXPECT_TRUE(Links::isRecordOnly());  // nothing is spawned unless the shell allows it
    EXPECT_EQ(Links::open("https://example.org", why), Links::Result::Recorded);
}

// The game ignores SIGPIPE and SIGXFSZ; the opener it starts must not inherit that. A stand-in
// xdg-open early in PATH writes the signals its shell ignores.
TEST(Links, TheOpenerGetsTheSignalsTheGameIgnoresAtTheirDefault) {
    const std::string dir = testsupport::makeTempFolder("links");
    ASSERT_FALSE(dir.empty());
    const std::string opener = dir + "/xdg-open", out = dir + "/ignored";
    // The script writes to a .part file and renames it, so once the wait below sees the final
    // name, the content is complete. $$ is the script's own shell, whose ignored signals are the
    // ones inherited from the opener's start.
    std::ofstream(opener) << "#!/bin/sh\ngrep SigIgn /proc/$$/status >" << out << ".part && mv " << out
                          << ".part " << out << "\n";
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string path = oldPath ? std::string(oldPath) : std::string();
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    struct sigaction ignore {
    }, oldPipe{}, oldSize{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGXFSZ, &ignore, &oldSize);
    Links::setRecordOnly(false);
    std::string why;
    const Links::Result result = Links::open("https://example.org/x", why);
    // All of this is restored before the result is asserted, because a failed assertion leaves the
    // test at once and would pass the changes on to later tests.
    Links::setRecordOnly(true);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGXFSZ, &oldSize, nullptr);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(result, Links::Result::Opened) << why;

    // The opener runs as its own process, so its file may appear some time after open returns.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10 * VORTANA_TIMEOUT_SCALE);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line;
    std::getline(std::ifstream(out), line);
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // Skips the seven characters of "SigIgn:"; stoull passes over the white space and reads the
    // mask as hex.
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n-1 of the mask: SIGPIPE is 13, so its bit is 0x1000.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << line;
    Links::reap();
    testsupport::removeFolder(dir);
}

TEST(LinkHooks, TheGameThreadHandsTheLinkOverWithoutWaiting) {
    Log log;
    platform::Thread::markMainThread();
    platform::MainQueue::reopen();
    settings("BUYLink = https://example.org/buy\nGMGLink = javascript:alert(1)\n");
    std::atomic<bool> returned{false};
    std::thread gameThread([&] {
        core::nativewrappers::executeHookedFunction(core::nativewrappers::HOOK_BUY);
        returned = true;
    });
    // Joining before the drain is the point: if the hook waited for the main thread, this would
    // hang.
    gameThread.join();  // returned although no main thread has run the hook yet
    EXPECT_TRUE(returned.load());
    // The hook stays pending at 2, with nothing logged, until the drain runs it and sets it back
    // to 0.
    EXPECT_EQ(core::nativewrappers::hookedFunction(), 2);
    EXPECT_TRUE(log.take().empty());
    platform::MainQueue::drain();
    EXPECT_EQ(core::nativewrappers::hookedFunction(), 0);
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("https://example.org/buy"), std::string::npos);
    EXPECT_NE(lines[0].find("recorded"), std::string::npos);

    // The javascript URL goes through the same queue but ends in a refusal, which is logged too.
    core::nativewrappers::executeHookedFunction(core::nativewrappers::HOOK_MORE_GAMES);
    platform::MainQueue::drain();
    lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos);

    core::nativewrappers::executeHookedFunction(3);  // no such hook: nothing
    platform::MainQueue::drain();
    EXPECT_EQ(core::nativewrappers::hookedFunction(), 0);
    EXPECT_TRUE(log.take().empty());
    Bundle::reset();
}

TEST(GameChain, ActionsAndConditionsGoDownTheChain) {
    Log log;
    platform::Thread::markMainThread();
    platform::MainQueue::reopen();
    Bundle::reset();
    app::registerClasses();
    std::shared_ptr<game::Game> g = game::Game::create();
    using core::ActionHandler;
    // Game::create returns the game3d subclass, so the calls below enter the chain at its most
    // derived end.
    EXPECT_STREQ(g->getClassTypeName(), "game3d.Game3d");
    EXPECT_TRUE(g->evaluateCondition(ActionHandler::createCondition(2, 5)));   // reaches the action handler
    EXPECT_TRUE(g->evaluateCondition(ActionHandler::createCondition(38, 0)));  // more games offered
    for (int32_t id : {32, 39, 4, 40, 1000})
        EXPECT_FALSE(g->evaluateCondition(ActionHandler::createCondition(id, 0))) << id;
    EXPECT_FALSE(g->evaluateCondition(-1));
    // Removing the link turns condition 38 false, where the default link had made it true.
    settings("GMGLink =\n");
    EXPECT_FALSE(game::GetMoreGamesPLUMO::hasMoreGames());
    EXPECT_FALSE(g->evaluateCondition(ActionHandler::createCondition(38, 0)));

    settings("BUYLink = https://example.org/buy\nGMGLink = https://example.org/more\n");
    // None of these may log a link; the lines naming the actions themselves are filtered out by
    // takeOthers.
    for (int32_t w : {-1, ActionHandler::createAction(87, 0), ActionHandler::createAction(3, 1)})
        g->executeAction(w);
    g->executeAction(ActionHandler::createAction(79, 0), core::newArray<int8_t>(2));  // payload form: nothing
    platform::MainQueue::drain();
    EXPECT_TRUE(log.takeOthers().empty());
    // Action 79 leads to BUYLink and 80 to GMGLink, and one drain runs both in the order they were
    // queued.
    g->executeAction(ActionHandler::createAction(79, 0));
    g->executeAction(ActionHandler::createAction(80, 0));
    platform::MainQueue::drain();
    auto lines = log.takeOthers();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("BUYLink: recorded (no desktop to open it on): https://example.org/buy"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("GMGLink: recorded (no desktop to open it on): https://example.org/more"),
              std::string::npos)
        << lines[1];
    core::MainThread::setInstance(nullptr);
    Bundle::reset();
}

TEST(GameFeatures, SkeletonScale) {
    // Creates the statics before one of them is read.
    game::GameFeatures::GameFeatures_globalStaticCreate();
    EXPECT_FLOAT_EQ(game::GameFeatures::SKELETON_SCALE, 153.6f);
}
