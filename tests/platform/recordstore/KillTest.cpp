// A child process saves the stores in a loop and is killed with SIGKILL at random moments; after
// every kill each store must read back as the image it had before the interrupted save, or as the
// new one, never as anything else.
#include <unistd.h>

#include <array>
#include <cstring>
#include <random>

#include "support/KillLoop.h"
#include "support/StoreFixture.h"

using core::RM;

namespace {

constexpr int kStores = 4;

// A deterministic image per store and generation; lengths vary so that a cut-short file would show.
std::vector<int8_t> imageOf(int store, int64_t gen) {
    uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(gen + 1) + 0xBF58476D1CE4E5B9ull * (store + 1);
    auto next = [&h] {
        h ^= h >> 31;
        h *= 0x94D049BB133111EBull;
        h ^= h >> 29;
        return h;
    };
    std::vector<int8_t> out(1 + next() % 3000);
    for (auto& b : out) b = static_cast<int8_t>(next());
    return out;
}

struct Message {
    int32_t store;
    int32_t done;  // 0 when the save begins, 1 when it returned
    int64_t gen;
};

// Started afresh by the kill loop with the data folder and the first generation to save.
[[noreturn]] void writerLoop(int fd, const std::vector<std::string>& args) {
    if (args.size() != 2) _exit(5);
    platform::DataFolder::setDataDir(args[0]);
    const int64_t firstGen = std::stoll(args[1]);
    StoreFixture::resetRM();
    RM::initRMS(core::newArray<core::String>({u"options", u"progress", u"onlinecache", u"paused"}));
    for (int64_t gen = firstGen;; gen++) {
        for (int s = 0; s < kStores; s++) {
            Message m{s, 0, gen};
            if (write(fd, &m, sizeof m) != sizeof m) _exit(4);
            RM::setRMS(s, core::newArray<int8_t>(imageOf(s, gen)));
            RM::saveStore(s);
            if (RM::getRMSError() != 0) _exit(3);
            m.done = 1;
            if (write(fd, &m, sizeof m) != sizeof m) _exit(4);
        }
    }
}

KILL_CHILD(writer, writerLoop);

}  // namespace

class StoreKillTest : public StoreFixture {};

TEST_F(StoreKillTest, EveryStoreIsItsOldOrItsNewImageAfterEachKill) {
    // 220 kills, or as many as VORTANA_KILLS asks for a longer run.
    const int kills = testsupport::killCount("VORTANA_KILLS", 220);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(kills) + " kills");
    std::mt19937 rng(seed);

    std::array<int64_t, kStores> saved;  // generation each store holds on disk, -1 none
    saved.fill(-1);
    int killedMidSave = 0;

    for (int round = 0; round < kills; round++) {
        const int64_t firstGen = static_cast<int64_t>(round) * 1000000;
        std::array<int64_t, kStores> begun;
        begun.fill(-1);
        auto note = [&](const Message& msg) {
            ASSERT_TRUE(msg.store >= 0 && msg.store < kStores);
            if (msg.done) {
                saved[msg.store] = msg.gen;
                begun[msg.store] = -1;
            } else {
                begun[msg.store] = msg.gen;
            }
        };
        // Let the child get a random number of saves under way, then kill it a moment later.
        ASSERT_NO_FATAL_FAILURE(testsupport::killAtRandom<Message>(rng, 9, 1500, "writer",
                                                                   {dir, std::to_string(firstGen)}, note));

        for (int s = 0; s < kStores; s++) {
            SCOPED_TRACE("kill " + std::to_string(round) + ", store " + std::to_string(s));
            const char* names[] = {"options", "progress", "onlinecache", "paused"};
            core::ByteArray got = RM::getRMSBytes(core::toString16(names[s]));
            const int32_t error = RM::getRMSError();
            ASSERT_TRUE(error == 0 || error == RM::RMS_ERROR_NOT_FOUND) << "error " << error;
            const bool missing = got == nullptr;
            auto is = [&](int64_t gen) {
                return gen < 0 ? missing : !missing && got->vec() == imageOf(s, gen);
            };
            if (begun[s] >= 0) killedMidSave++;
            if (begun[s] >= 0 && is(begun[s])) {
                saved[s] = begun[s];
            } else {
                ASSERT_TRUE(is(saved[s])) << "neither the previous image (generation " << saved[s]
                                          << ") nor the new one (" << begun[s] << ")";
            }
        }
    }
    // The kills must have landed inside saves, or the test proves nothing.
    EXPECT_GT(killedMidSave, kills / 2);
}
