/*
 * Drives LocalGameService through injected faults, held and delayed completions and its event log.
 * A fault text is parsed into a plan, the plan decides the outcome of each request by its kind,
 * and the completion then arrives on the service's callback thread, or wherever the test releases
 * it in manual mode. Delays run on the injected clock, so a test must move clock.ms and then call
 * clockAdvanced() to let one pass. The last test works on the log writer alone and makes its
 * writes fail with a file-size limit.
 */
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Support.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Thread.h"
#include "platform/gameservice/EventLog.h"
#include "support/TempFolder.h"

using namespace gstest;

namespace {

// Event-log lines, kept in memory.
struct Events {
    std::mutex lock;
    std::vector<std::string> lines;
    void attach(LocalGameService& s) {
        s.setEventTap([this](const std::string& l) {
            std::lock_guard<std::mutex> g(lock);
            lines.push_back(l);
        });
    }
    std::vector<std::string> with(const std::string& part) {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }
};

// A service with its own clock and "ana" signed in, so no score or fault carries over from one
// case to the next.
struct Fixture {
    TestClock clock;
    LocalGameService service{memoryConfig(clock)};
    Fixture() { EXPECT_TRUE(service.signIn("ana")); }
    // Tells whether the board holds a score. The load goes through the fault plan too, so the
    // faults must be cleared before it is called.
    bool stored() { return loadScores(service, "vortana.usa", TimeScope::AllTime).hasList; }
};

}  // namespace

// Checks two things for each fault: the error the caller gets and whether the score was stored.
// They can differ: failAfterApply(Timeout) reports an error although the score is kept.
TEST(Faults, EachFaultGivesItsCompletion) {
    struct Case {
        const char* faults;
        const char* expected;
        bool applied;
        int64_t waitMs;  // on the injected clock, before the completion comes
    } cases[] = {
        {"", "ok", true, 0},
        {"reportScore=ok", "ok", true, 0},
        {"reportScore=fail(Communications)", "Communications", false, 0},
        {"all=fail(3)", "Communications", false, 0},
        {"reportScore=failAfterApply(Timeout)", "Timeout", true, 0},
        {"reportScore=delay(500)", "ok", true, 500},
        {"reportScore=timeout(3000)", "Timeout", false, 3000},
        {"offline", "Communications", false, 0},
        {"readonly", "StoreFailure", false, 0},
        {"loadScores=fail(Timeout)", "ok", true, 0},  // another kind's fault
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        Fixture f;
        f.service.setFaults(c.faults);
        // A promise can't be copied, so the callback holds it through a shared pointer, which also
        // keeps it alive for as long as the callback exists.
        auto p = std::make_shared<std::promise<std::optional<Error>>>();
        auto done = p->get_future();
        f.service.reportScore("vortana.usa", 5, [p](const Error* e) { p->set_value(copy(e)); });
        if (c.waitMs > 0) {
            // Stops one millisecond short of the due time, 499 for delay(500), to prove that the
            // completion does not come early; the last millisecond below makes it due.
            f.clock.ms += c.waitMs - 1;
            f.service.clockAdvanced();
            // A short wait in real time, since a completion sent too soon would come from another
            // thread and needs a moment to show up.
            EXPECT_NE(done.wait_for(std::chrono::milliseconds(20)), std::future_status::ready)
                << "came early";
            f.clock.ms += 1;
            f.service.clockAdvanced();
        }
        EXPECT_EQ(codeOf(await(done)), c.expected);
        // Cleared before the board is read; "offline" would make the load fail as well and look
        // like a score that was not applied.
        f.service.setFaults("");
        EXPECT_EQ(f.stored(), c.applied);
    }
}

TEST(Faults, FailNextAndHangCountAndHold) {
    Fixture f;
    // failNext(2) limits the fault to two requests, so the third report succeeds. A failNext with
    // no fail(...) beside it gives Communications.
    f.service.setFaults("reportScore=fail(StoreFailure)/failNext(2); resetAchievements=failNext(1)");
    EXPECT_EQ(codeOf(reportScore(f.service, "vortana.usa", 1)), "StoreFailure");
    EXPECT_EQ(codeOf(reportScore(f.service, "vortana.usa", 2)), "StoreFailure");
    EXPECT_EQ(codeOf(reportScore(f.service, "vortana.usa", 3)), "ok");
    EXPECT_EQ(codeOf(resetAchievements(f.service)), "Communications");
    EXPECT_EQ(codeOf(resetAchievements(f.service)), "ok");

    f.service.setFaults("reportScore=hang");
    auto p = std::make_shared<std::promise<std::optional<Error>>>();
    auto done = p->get_future();
    f.service.reportScore("vortana.usa", 9, [p](const Error* e) { p->set_value(copy(e)); });
    // Clearing the plan does not free a request that already hangs; it stays held until
    // releaseHung(). It also lets the loads below run without a fault.
    f.service.setFaults("");
    EXPECT_EQ(loadScores(f.service, "vortana.usa", TimeScope::AllTime).page[0].value,
              3);  // held, not applied
    // Returns how many requests were let go. The held report is applied at this point, which is
    // why the board moves from 3 to 9.
    EXPECT_EQ(f.service.releaseHung(), 1);
    EXPECT_EQ(codeOf(await(done)), "ok");
    EXPECT_EQ(loadScores(f.service, "vortana.usa", TimeScope::AllTime).page[0].value, 9);
}

// Turns 40 reports into a string of 'x' for a failure and '.' for a success, so that two runs can
// be compared request by request.
TEST(Faults, TheSameSeedGivesTheSameSequence) {
    auto run = [](const std::string& seed) {
        Fixture f;
        f.service.setFaults("seed=" + seed + "; all=fail(Timeout)/rate(0.5)");
        std::string out;
        for (int i = 0; i < 40; i++) out += reportScore(f.service, "vortana.usa", i) ? 'x' : '.';
        return out;
    };
    const std::string a = run("7");
    EXPECT_EQ(run("7"), a);
    // Seeds 7 and 8 must differ somewhere in the 40 draws; without this, a plan that ignored its
    // seed would pass.
    EXPECT_NE(run("8"), a);
    // Both marks must occur, or a rate of 0.5 that fired on every request or on none would go
    // unnoticed.
    EXPECT_NE(a.find('x'), std::string::npos);
    EXPECT_NE(a.find('.'), std::string::npos);
}

TEST(Faults, ManualModeDeliversInReleaseOrderOnTheNamedThread) {
    // The calling thread is marked as main so that record() can tell it from the callback thread
    // and from a thread of the test's own.
    platform::Thread::markMainThread();
    platform::MainQueue::reopen();
    Fixture f;
    f.service.setManual(true);
    std::mutex lock;
    std::vector<std::string> order;
    auto record = [&](int n) {
        return [&, n](const Error* e) {
            std::string where = f.service.isCallbackThread()       ? "callback"
                                : platform::Thread::isMainThread() ? "main"
                                                                   : "other";
            std::lock_guard<std::mutex> g(lock);
            order.push_back(std::to_string(n) + " " + where + (e ? " error" : ""));
        };
    };
    for (int n = 1; n <= 3; n++) f.service.reportScore("vortana.usa", n, record(n));
    // Three reports were just made, so the last request number less 2 is that of the first.
    // Counting back avoids assuming where numbering starts after the sign-in.
    const uint64_t first = f.service.lastRequest() - 2;
    while (f.service.heldCompletions().size() < 3) std::this_thread::yield();
    EXPECT_EQ(f.service.heldCompletions(), (std::vector<uint64_t>{first, first + 1, first + 2}));

    // Released in the order 3, 1, 2, each on a different thread, to show that delivery follows the
    // releases and not the requests.
    ASSERT_TRUE(f.service.release(first + 2, LocalGameService::On::Callback));
    while (f.service.heldCompletions().size() == 3) std::this_thread::yield();
    // On::Callback hands the completion to another thread, so the test waits until it has been
    // recorded before releasing the next. The lock is taken anew on each turn, which gives the
    // callback a chance to get it.
    for (;;) {
        std::lock_guard<std::mutex> g(lock);
        if (order.size() == 1) break;
    }
    // On::Caller runs the completion on the thread that calls release(), here one that is neither
    // main nor the callback thread; after join() it has been recorded.
    std::thread other([&] { EXPECT_TRUE(f.service.release(first, LocalGameService::On::Caller)); });
    other.join();
    // On::Main puts the completion on the main queue, where it waits until drain() runs it on this
    // thread and returns 1.
    ASSERT_TRUE(f.service.release(first + 1, LocalGameService::On::Main));
    EXPECT_EQ(platform::MainQueue::drain(), 1);
    EXPECT_FALSE(f.service.release(first + 1));  // once only
    EXPECT_EQ(order, (std::vector<std::string>{"3 callback", "1 other", "2 main"}));
}

TEST(Faults, CompletionsNeverRunInsideTheRequestCall) {
    const char* faults[] = {"", "all=fail(Communications)", "offline", "readonly", "all=failAfterApply(4)"};
    for (const char* text : faults) {
        SCOPED_TRACE(text);
        Fixture f;
        f.service.setFaults(text);
        // The caller holds a plain lock that the completion takes, as the binding's callback lock.
        std::mutex callbackLock;
        auto p = std::make_shared<std::promise<bool>>();
        auto done = p->get_future();
        const auto caller = std::this_thread::get_id();
        {
            // If the completion ran inside reportScore, it would lock a mutex its own thread
            // already holds. The thread comparison in the callback checks the same rule directly.
            std::lock_guard<std::mutex> held(callbackLock);
            f.service.reportScore("vortana.usa", 1, [&, p](const Error*) {
                std::lock_guard<std::mutex> g(callbackLock);
                p->set_value(std::this_thread::get_id() != caller && f.service.isCallbackThread());
            });
        }
        EXPECT_TRUE(await(done));
        auto q = std::make_shared<std::promise<bool>>();
        auto signOutDone = q->get_future();
        // Undoes the "readonly" case, so that the sign-out below is made on a writable store.
        f.service.setReadOnlyStore(false);
        ASSERT_TRUE(f.service.signOut());
        // A request with no player signed in must also complete on the callback thread; its result
        // does not matter here.
        f.service.loadAchievements(
            [&, q](auto*, const Error*) { q->set_value(f.service.isCallbackThread()); });
        EXPECT_TRUE(await(signOutDone));
    }
}

// Leaves one request hanging, one delayed and one held by manual mode, then destroys the service.
// Each callback owns a token watched by a weak pointer: an expired token proves that the callback
// was destroyed, and the counter proves that it never ran.
TEST(Faults, HeldCompletionsAreDroppedAtDestruction) {
    std::weak_ptr<int> hungAlive, heldAlive, delayedAlive;
    std::atomic<int> called{0};
    {
        Fixture f;
        auto token = std::make_shared<int>(0);
        hungAlive = token;
        // The 60000 ms never pass because the test does not move the clock, so the load is still
        // waiting when the service goes away.
        f.service.setFaults("reportScore=hang; loadScores=delay(60000)");
        f.service.reportScore("vortana.usa", 1, [token, &called](const Error*) { called++; });
        auto token2 = std::make_shared<int>(0);
        delayedAlive = token2;
        f.service.loadScores("vortana.usa", TimeScope::AllTime, 1, 5,
                             [token2, &called](auto*, auto*, auto*) { called++; });
        f.service.setManual(true);
        auto token3 = std::make_shared<int>(0);
        heldAlive = token3;
        f.service.resetAchievements([token3, &called](const Error*) { called++; });
        while (f.service.heldCompletions().empty()) std::this_thread::yield();
        EXPECT_EQ(f.service.releaseHung(), 1);  // a hung request released in manual mode is held again
    }
    // The local tokens went with the block, so a weak pointer that is still alive here would mean
    // that a callback outlived the service.
    EXPECT_EQ(called.load(), 0);
    EXPECT_TRUE(hungAlive.expired());
    EXPECT_TRUE(delayedAlive.expired());
    EXPECT_TRUE(heldAlive.expired());
}

TEST(Faults, UnreadableFaultTextsAreRefused) {
    const char* bad[] = {
        "reportScore=fail(99)",
        "bogus=ok",
        "reportScore=delay()",
        "reportScore=rate(2)",
        "reportScore",
        "reportScore=ok/x(1)",
        "reportScore=delay(-5)",
        "seed=x",
        "reportScore=hang(3)",
        "all=fail(Timeout",
        // Times past a day, which would overflow once added to the clock.
        "all=delay(9223372036854775807)",
        "reportScore=timeout(9223372036854775807)",
        "all=delay(86400001)",
        "loadScores=timeout(86400001)/failNext(1)",
        "all=delay(99999999999999999999)",
        "all=timeout(-1)",
        "all=delay(-9223372036854775808)",
        "reportScore=rate(-0.1)",
        "reportScore=rate(1.5)",
        "reportScore=rate(nan)",
        "reportScore=ok/rate(inf)",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FaultPlan::parse(text), BadFaultText);
    }
    // The message must quote the rule at fault, without the "seed=1" before it, and name the
    // longest time taken: 24 * 60 * 60 * 1000 = 86400000 ms.
    try {
        FaultPlan::parse("seed=1; all=timeout(9223372036854775807)");
        ADD_FAILURE() << "a time past a day was taken";
    } catch (const BadFaultText& e) {
        EXPECT_NE(std::string(e.what()).find("'all=timeout(9223372036854775807)'"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("86400000"), std::string::npos) << e.what();
    }
    // A day exactly is the longest time taken, and the test API keeps the same range.
    EXPECT_EQ(FaultPlan::parse("all=delay(86400000)").decide(OpKind::ReportScore).text(), "delay(86400000)");
    EXPECT_EQ(FaultPlan::parse("all=timeout(0)").decide(OpKind::ReportScore).text(), "timeout(0)");
    FaultPlan api;
    // A negative time, the first value past the limit and the largest int64_t, given as rules
    // directly and so not through the parser.
    for (int64_t ms : {int64_t{-1}, kMaxFaultMs + 1, INT64_MAX}) {
        SCOPED_TRACE(ms);
        FaultRule rule;
        rule.fault.type = Fault::Delay;
        rule.fault.ms = ms;
        EXPECT_THROW(api.set(OpKind::LoadScores, rule), BadFaultText);
    }
    // The refused rules left nothing behind: the plan still answers "ok" for that kind.
    EXPECT_EQ(api.decide(OpKind::LoadScores).text(), "ok");
    // Blanks around an item and a closing semicolon are accepted.
    FaultPlan plan =
        FaultPlan::parse(" seed=3 ; offline;readonly; manual; loadAchievements=timeout(10)/failNext(1) ;");
    EXPECT_TRUE(plan.offline && plan.readOnly && plan.manual);
    // decide() uses up the count of failNext(1), so asking a second time gives "ok".
    EXPECT_EQ(plan.decide(OpKind::LoadAchievements).text(), "timeout(10)");
    EXPECT_EQ(plan.decide(OpKind::LoadAchievements).text(), "ok");
}

TEST(EventLog, EveryRequestItsFaultAndItsCompletionAreLogged) {
    const std::string dir = testsupport::makeTempFolder("gameservice-log");
    ASSERT_FALSE(dir.empty());
    {
        TestClock clock;
        LocalGameServiceConfig config = memoryConfig(clock);
        config.eventLogPath = dir + "/events.jsonl";
        config.faults = "loadScores=fail(Timeout)";
        LocalGameService service(config);
        ASSERT_TRUE(service.signIn("ana"));
        // Taken after the sign-in, so the expected numbers hold whatever the sign-in itself used.
        const uint64_t seq = service.lastRequest() + 1;
        ASSERT_EQ(codeOf(reportScore(service, "a\"b\\c\n\x01\xff\xc3\xa9", 5)), "ok");
        ASSERT_EQ(codeOf(loadScores(service, "x", TimeScope::Week, 1, 3).error), "Timeout");
        const std::string s = std::to_string(seq), t = std::to_string(kNoon);
        const std::string s2 = std::to_string(seq + 1);
        // Read while the service is still running, so a request's "complete" line must already be
        // in the file when the helper returns.
        std::vector<uint8_t> bytes = testsupport::readBytes(dir + "/events.jsonl");
        std::string text(bytes.begin(), bytes.end());
        // The player line has no seq. Each request then gives three lines that share its seq: the
        // request, the fault decided, even when that is "ok", and the completion. The time is the
        // same throughout because the clock is not moved.
        const std::string expected =
            "{\"t\":" + t + ",\"event\":\"player\",\"player\":\"ana\",\"by\":\"signIn\"}\n" + "{\"t\":" + t +
            ",\"seq\":" + s +
            ",\"event\":\"request\",\"op\":\"reportScore\",\"category\":"
            "\"a\\\"b\\\\c\\n\\u0001\\ufffd\xc3\xa9\","
            "\"value\":5}\n" +
            "{\"t\":" + t + ",\"seq\":" + s + ",\"event\":\"fault\",\"fault\":\"ok\"}\n" + "{\"t\":" + t +
            ",\"seq\":" + s +
            ",\"event\":\"complete\",\"op\":\"reportScore\",\"error\":null,\"on\":\"callback\"}\n" +
            "{\"t\":" + t + ",\"seq\":" + s2 +
            ",\"event\":\"request\",\"op\":\"loadScores\",\"category\":\"x\",\"scope\":1,\"first\":1,"
            "\"count\":3}\n" +
            "{\"t\":" + t + ",\"seq\":" + s2 + ",\"event\":\"fault\",\"fault\":\"fail(Timeout)\"}\n" +
            "{\"t\":" + t + ",\"seq\":" + s2 +
            ",\"event\":\"complete\",\"op\":\"loadScores\",\"error\":\"Timeout\",\"on\":\"callback\"}\n";
        EXPECT_EQ(text, expected);
    }
    testsupport::removeFolder(dir);
}

// A line the event log cannot write (a full disk, a file-size limit) is reported, once until a
// line is written again, never lost without a word.
TEST(EventLog, ALineThatCannotBeWrittenIsReportedOnceUntilALineIsWrittenAgain) {
    const std::string dir = testsupport::makeTempFolder("gameservice-log");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/events.jsonl";
    std::vector<std::string> reports;
    platform::log::Sink oldSink =
        platform::log::setSink([&](std::string_view l) { reports.emplace_back(l); });
    struct sigaction ignore {
    }, oldAction{};
    // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
    // write fail with EFBIG, which the log can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction);
    struct rlimit oldLimit {};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Every write beyond the file's present end fails, as on a full disk.
    auto limitToPresentSize = [&] {
        // Copies the old limits and lowers just the soft one. The hard limit stays, so the process
        // may raise the soft limit again afterwards.
        struct rlimit at = oldLimit;
        at.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path));
        ::setrlimit(RLIMIT_FSIZE, &at);
    };
    {
        platform::gameservice::EventLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error)) << error;
        auto line = [](int n) { return platform::gameservice::JsonLine().num("n", n); };
        // Puts 8 bytes in the file, which becomes the limit, so the next write has no room at all.
        log.write(line(1));
        limitToPresentSize();
        for (int n = 2; n < 5; ++n) log.write(line(n));
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        // Fits again with the old limit back, and this success is what makes the next failure
        // worth a new report.
        log.write(line(5));
        limitToPresentSize();
        log.write(line(6));
        log.write(line(7));
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    }
    ::sigaction(SIGXFSZ, &oldAction, nullptr);
    // The sink refers to the local vector reports, so it must be replaced before the test returns.
    platform::log::setSink(std::move(oldSink));
    const std::string said =
        "gameservice: game service event log " + path + ": cannot write: " + std::strerror(EFBIG);
    // Five failed writes in two runs, 2 to 4 and 6 to 7, give two reports.
    EXPECT_EQ(reports, (std::vector<std::string>{said, said}));
    const std::vector<uint8_t> bytes = testsupport::readBytes(path);
    // The failed lines left no partial text and are not written later; the two that succeeded
    // follow each other directly.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\"n\":1}\n{\"n\":5}\n");
    testsupport::removeFolder(dir);
}
