/*
 * Checks three lookups by name: objects made from registered classes, application properties, and
 * resource files opened as streams. The class registry and the resource root are shared by the
 * whole program, so the tests that change them set them up again for the others. A registered name
 * leads through MainThread::createClass to a new object, while an unknown name or a failed
 * constructor gives null instead of an exception. Much of the checking uses near misses, such as
 * other letter case, trailing spaces, embedded zero characters and paths that climb out of the
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ClassRegistrations.h"
#include "core/app/ClassRegistry.h"
#include "core/app/Corelet.h"
#include "core/app/MainThread.h"
#include "debug/Debug.h"
#include "platform/Files.h"
#include "platform/InputStream.h"

using core::ClassRegistry;
using core::MainThread;

namespace {
// Has no core::Object base, though createClass returns that type, so it exercises the registry
// with a class outside that hierarchy.
struct Part {
    virtual ~Part() = default;
    virtual const char* getClassTypeName() const { return "Part"; }
};
// Its constructor throws, which createClass has to turn into null and a logged line.
struct Refusing : Part {
    Refusing() { throw core::IOException("no device"); }
};
struct Rooted : core::Object {
    const char* getClassTypeName() const override { return "rooted"; }
};

// Each test starts from an empty registry and leaves the application's set behind, as the other
// tests of this program expect it.
class ClassRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { ClassRegistry::clear(); }
    void TearDown() override {
        ClassRegistry::clear();
        app::registerClasses();
    }
};
}  // namespace

TEST_F(ClassRegistryTest, OnlyTheExactRegisteredNamesMakeObjectsThatAnswerTheirName) {
    EXPECT_FALSE(MainThread::createClass("x.Part")) << "nothing registered yet";
    ClassRegistry::add<Part>("x.Part");
    ClassRegistry::add<Rooted>("x.Rooted");
    EXPECT_EQ(ClassRegistry::names(), (std::vector<std::string>{"x.Part", "x.Rooted"}));
    // A class that is no Object answers the name it was registered under; an Object answers its own.
    for (auto [name, answer] : {std::pair{"x.Part", "x.Part"}, std::pair{"x.Rooted", "rooted"}}) {
        std::shared_ptr<core::Object> o = MainThread::createClass(name);
        ASSERT_TRUE(o) << name;
        EXPECT_STREQ(o->getClassTypeName(), answer);
        EXPECT_STREQ(MainThread::createClass(core::toString16(name))->getClassTypeName(), answer);
        // The first object is still held here, so a different address proves a second object.
        EXPECT_NE(MainThread::createClass(name), o) << "a new object each time";
    }
    // createClassAs gives null when the object can be made but has another type, as Rooted is no
    // Part.
    EXPECT_TRUE(MainThread::createClassAs<Part>("x.Part"));
    EXPECT_FALSE(MainThread::createClassAs<Part>("x.Rooted"));
    for (const char* other : {"X.PART", "x.part", "[Lx.Part;", "[I", "", "x.Part ", "x.", "x"})
        EXPECT_FALSE(MainThread::createClass(other)) << other;
    // The explicit length 7 keeps the zero character after the six of the name; without it the
    // literal would end there and match x.Part.
    EXPECT_FALSE(MainThread::createClass(core::String(u"x.Part\0", 7)));
    EXPECT_FALSE(MainThread::createClass(std::string_view("x.Part\0", 7)));
}

TEST_F(ClassRegistryTest, FailedConstructionGivesNullAndRegisteringAgainReplaces) {
    ClassRegistry::add<Refusing>("x.Refusing");
    ClassRegistry::add<Part>("x.Part");
    std::vector<std::string> lines;
    // The sink refers to a local vector, so the old one is put back as soon as the failing call is
    // done.
    auto old = debug::Debug::setSink([&](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(MainThread::createClass("x.Refusing"));
    debug::Debug::setSink(old);
    EXPECT_EQ(lines, std::vector<std::string>{"class x.Refusing cannot be made: no device"});
    // Replacing a registration keeps the name's place: x.Refusing is still listed before x.Part.
    ClassRegistry::add<Rooted>("x.Refusing");
    ASSERT_TRUE(MainThread::createClass("x.Refusing"));
    EXPECT_STREQ(MainThread::createClass("x.Refusing")->getClassTypeName(), "rooted");
    EXPECT_EQ(ClassRegistry::names(), (std::vector<std::string>{"x.Refusing", "x.Part"}));
    // A null maker is refused when it is added, and the name stays unknown.
    EXPECT_THROW(ClassRegistry::add("x.None", nullptr), core::Exception);
    EXPECT_FALSE(MainThread::createClass("x.None"));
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
    // rfind from position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(info->rfind(u"http", 0), 0u);
    for (const char16_t* key : {u"Force-Locale", u"midlet-version", u"MIDlet-Version ", u""})
        EXPECT_FALSE(c.getAppProperty(core::String(key))) << core::toUtf8(key);
    // An empty optional is not the empty string tried above; it finds nothing either.
    EXPECT_FALSE(c.getAppProperty(std::optional<core::String>()));
}

TEST(ResourceStreams, OnlyFilesInsideTheResourceFolder) {
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time from sharing this folder.
    fs::path root = fs::temp_directory_path() / ("vortana-res-" + std::to_string(getpid()));
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.bin", std::ios::binary) << "AB";
    std::ofstream(root / "sub" / "b.bin", std::ios::binary) << "C";
    // This file really exists, so a null stream for it below comes from the path and not from a
    // missing file.
    std::ofstream(root.parent_path() / "outside.bin", std::ios::binary) << "secret";
    std::string oldRoot = platform::Files::resourceRoot();
    platform::Files::setResourceRoot(root.string());
    MainThread game;

    auto a = game.getResourceStream(u"/a.bin");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->available(), 2);
    EXPECT_EQ(a->read(), 'A');
    EXPECT_TRUE(game.getResourceStream(u"/sub/b.bin"));
    // Besides climbing paths the list holds an absolute path behind the leading slash, a name of 8
    // characters whose first 6 are the existing /a.bin and whose seventh is zero, a missing file,
    // and folders, which give no stream.
    const core::String refused[] = {u"/../outside.bin",
                                    u"/sub/../../outside.bin",
                                    u"/..",
                                    u"//" + core::toString16(root.parent_path().string()) + u"/outside.bin",
                                    core::String(u"/a.bin\0x", 8),
                                    u"/missing.bin",
                                    u"/sub",
                                    u"/"};
    for (const auto& name : refused) EXPECT_FALSE(game.getResourceStream(name)) << core::toUtf8(name);

    // Put back before the folder goes, so the shared root does not name a deleted folder.
    platform::Files::setResourceRoot(oldRoot);
    fs::remove_all(root);
    fs::remove(root.parent_path() / "outside.bin");
}
