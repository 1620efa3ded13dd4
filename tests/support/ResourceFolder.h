#pragma once
// A private resource folder per test with core::RM back at its start values, and the debug log's
// lines captured. Packs are written into it with the respack writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Pack.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Files.h"
#include "support/TempFolder.h"

class ResourceFolder : public ::testing::Test {
  public:
    void SetUp() override {
        dir = testsupport::makeTempFolder("res");
        ASSERT_FALSE(dir.empty());
        oldRoot = platform::Files::resourceRoot();
        platform::Files::setResourceRoot(dir);
        core::RM::reset();
        oldSink = debug::Debug::setSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        debug::Debug::setSink(oldSink);
        core::RM::reset();
        platform::Files::setResourceRoot(oldRoot);
        testsupport::removeFolder(dir);
    }

    void write(const respack::Pack& pack) const {
        for (const auto& [name, bytes] : pack.buildFiles()) writeFile(name, bytes);
    }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        testsupport::writeBytes(dir + "/" + name, bytes);
    }
    std::vector<uint8_t> readFile(const std::string& name) const {
        return testsupport::readBytes(dir + "/" + name);
    }
    void removeFile(const std::string& name) const { std::filesystem::remove(dir + "/" + name); }

    // Runs the start-up load until it answers false; the number of true steps, or -1 past limit.
    static int loadAll(int limit = 100000) {
        int steps = 0;
        while (core::RM::load())
            if (++steps > limit) return -1;
        return steps;
    }

    std::string dir;
    std::string oldRoot;
    debug::Debug::Sink oldSink;
    std::vector<std::string> logLines;
};
