/*
 * Isolates record-store tests from one another and gives them direct access to the stores' files.
 * SetUp makes the folder before it points DataFolder there and resets core::RM; TearDown resets RM
 * first, then puts the file calls, folder and size limit back, and deletes the folder last.
 * Through the path helpers a test can plant or read a store's .rms file without going through the
 * store code.
 */
#pragma once
// A private data folder per test, the real file calls, and core::RM's record-store statics back at
// their start values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/resources/RM.h"
#include "platform/DataFolder.h"
#include "platform/RecordStore.h"
#include "support/TempFolder.h"

class StoreFixture : public ::testing::Test {
  public:
    void SetUp() override {
        dir = testsupport::makeTempFolder("store");
        // A failed assertion leaves SetUp at once, before DataFolder is given the empty path;
        // gtest runs TearDown all the same.
        ASSERT_FALSE(dir.empty());
        platform::DataFolder::setDataDir(dir);
        platform::RecordStore::setSizeLimit(platform::RecordStore::DEFAULT_SIZE_LIMIT);
        resetRM();
    }
    void TearDown() override {
        resetRM();
        platform::RecordStore::setFileCalls(nullptr);
        platform::DataFolder::setDataDir("");
        platform::RecordStore::setSizeLimit(platform::RecordStore::DEFAULT_SIZE_LIMIT);
        testsupport::removeFolder(dir);
    }
    static void resetRM() {
        core::RM::storeNames.reset();
        core::RM::stores.reset();
        core::RM::rmsLoaded = core::RM::rmsDirty = core::RM::lastRMSError = 0;
    }
    static void initGameStores() {
        core::RM::initRMS(core::newArray<core::String>({u"options", u"progress", u"onlinecache", u"paused"}));
    }
    std::string path(const std::string& name) const { return dir + "/" + name + ".rms"; }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    std::vector<uint8_t> fileBytes(const std::string& name) const { return readPath(path(name)); }
    static std::vector<uint8_t> readPath(const std::string& p) { return testsupport::readBytes(p); }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        testsupport::writeBytes(path(name), bytes);
    }
    static core::ByteArray bytes(std::initializer_list<int8_t> v) { return core::newArray<int8_t>(v); }
    // A null array comes back as an empty vector, so this alone does not tell the two apart.
    static std::vector<int8_t> vec(const core::ByteArray& a) { return a ? a->vec() : std::vector<int8_t>{}; }

    std::string dir;
};
