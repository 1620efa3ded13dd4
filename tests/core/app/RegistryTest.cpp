#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app/Corelet.h"
#include "core/app/MainThread.h"
#include "platform/Files.h"
#include "platform/InputStream.h"
#include "sound/IGXSound.h"

using core::MainThread;

TEST(ClassRegistry, RegisteredNamesMakeTheirClassesOtherNamesGiveNull) {
    int built = 0;
    for (const char* name : MainThread::REGISTERED_CLASSES) {
        std::shared_ptr<core::Object> o = MainThread::createClass(name);
        if (!o) continue;  // joins when its class is built
        ++built;
        EXPECT_STREQ(o->getClassTypeName(), name);
        EXPECT_STREQ(MainThread::createClass(core::toString16(name))->getClassTypeName(), name);
    }
    EXPECT_GE(built, 2);
    EXPECT_TRUE(MainThread::createClassAs<sound::IGXSound>("sound.avaudio.Sound"));
    EXPECT_FALSE(MainThread::createClassAs<sound::IGXSound>("core.graphics.MIDP20Graphics"));
    for (const char* other : {"Sound.avaudio.sound", "SOUND.AVAUDIO.SOUND", "[I", "[Lsound.avaudio.Sound;",
                              "", "sound.avaudio.Sound ", "sound.avaudio", "java.lang.Object"})
        EXPECT_FALSE(MainThread::createClass(other)) << other;
    EXPECT_FALSE(MainThread::createClass(core::String(u"sound.avaudio.Sound\0", 20)));
}

TEST(AppProperties, TheFixedTableAndNothingElse) {
    core::Corelet c;
    const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"MIDlet-1", u"Torvex Vortana,/Icon.png,core.Corelet"},
        {u"MIDlet-Data-Size", u"1000"},
        {u"MIDlet-Description", u"Torvex Vortana"},
        {u"MIDlet-Name", u"Torvex Vortana"},
        {u"MIDlet-Vendor", u"Ombrix, Inc."},
        {u"MIDlet-Icon", u"/Icon.png"},
        {u"MIDlet-Version", u"0.1.2316"},
        {u"MIDlet-Jar-URL", u"Vortana-zAdida-0-1-2316.jar"},
        {u"MIDlet-Jar-Size", u"-1"},
        {u"Manifest-Version", u"1.0"},
        {u"MicroEdition-Configuration", u"CLDC-1.1"},
        {u"MicroEdition-Profile", u"MIDP-2.0"},
    };
    for (auto [key, value] : table) {
        auto got = c.getAppProperty(core::String(key));
        ASSERT_TRUE(got) << core::toUtf8(key);
        EXPECT_EQ(*got, value);
    }
    auto info = c.getAppProperty(core::String(u"MIDlet-Info-URL"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rfind(u"http", 0), 0u);
    for (const char16_t* key : {u"Force-Locale", u"midlet-version", u"MIDlet-Version ", u""})
        EXPECT_FALSE(c.getAppProperty(core::String(key))) << core::toUtf8(key);
    EXPECT_FALSE(c.getAppProperty(std::optional<core::String>()));
}

TEST(ResourceStreams, OnlyFilesInsideTheResourceFolder) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("vortana-res-" + std::to_string(getpid()));
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.bin", std::ios::binary) << "AB";
    std::ofstream(root / "sub" / "b.bin", std::ios::binary) << "C";
    std::ofstream(root.parent_path() / "outside.bin", std::ios::binary) << "secret";
    std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(root.string());
    MainThread game;

    auto a = game.getResourceStream(u"/a.bin");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->available(), 2);
    EXPECT_EQ(a->read(), 'A');
    EXPECT_TRUE(game.getResourceStream(u"/sub/b.bin"));
    const core::String refused[] = {u"/../outside.bin",
                                    u"/sub/../../outside.bin",
                                    u"/..",
                                    u"//" + core::toString16(root.parent_path().string()) + u"/outside.bin",
                                    core::String(u"/a.bin\0x", 8),
                                    u"/missing.bin",
                                    u"/sub",
                                    u"/"};
    for (const auto& name : refused) EXPECT_FALSE(game.getResourceStream(name)) << core::toUtf8(name);

    platform::Files::setResourceRoot(oldRoot);
    fs::remove_all(root);
    fs::remove(root.parent_path() / "outside.bin");
}
