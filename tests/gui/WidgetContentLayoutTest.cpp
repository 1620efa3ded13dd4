// The main menu of the built demo content laid out on the 480 x 320 screen and drawn by the
// pixel-buffer graphics: title above, the buttons stacked in the middle, each text inside its
// button, in every language.
#include <filesystem>

#include "core/app/ActionHandler.h"
#include "core/graphics/IntGraphics.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "platform/Files.h"
#include "support/TextFixture.h"

using core::Rect;
using core::RM;
using gui::Widget;
using localization::Text;

namespace {

constexpr int kTypes = 1242, kNodes = 1243;
constexpr int kMainScreen = 6, kListButtonType = 20;

// The first node of a widget type.
int nodeOfType(int type) {
    for (int row = 0; row < RM::getHeight(kNodes); ++row)
        if (RM::getValue(kNodes, row, 4) == type) return row;
    return -1;
}

// The node of the menus' list buttons: the row of the list-button type.
int buttonNode() { return nodeOfType(kListButtonType); }

class MainMenuLook : public textfixture::TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        const std::string data = std::string(VORTANA_BINARY_DIR) + "/data";
        if (!std::filesystem::exists(data + "/res.bin")) GTEST_SKIP() << "content not built";
        platform::Files::setResourceRoot(data);
        RM::reset();
        RM::RM_globalStaticCreate();
        RM::loadPack(0);
        ASSERT_GT(loadAll(), 0);
        ASSERT_FALSE(RM::hasLoadFailed()) << RM::getLoadError();
        Text::setFontDefinition(1241);
    }
    void TearDown() override {
        RM::reset();
        TextTest::TearDown();
    }
    // The id of a text of the current language, -1 when there is none.
    static int textId(const char* utf8) {
        for (int i = 0; i < Text::getStringCount(); ++i)
            if (auto s = Text::t(i); s && core::toUtf8(*s) == utf8) return i;
        return -1;
    }
};

}  // namespace

TEST_F(MainMenuLook, ButtonsStackUnderTheTitleWithTheirTextsInside) {
    struct Case {
        int language;
        std::vector<const char*> items;
    } cases[] = {
        {0, {"Play", "Language"}},
        {1, {"Jouer", "Langue"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Text::sLanguageIndex = -1;
        Text::setLocale(c.language);
        auto root = std::make_shared<Widget>();
        root->initWidget(kTypes, kNodes, kMainScreen);
        auto list = root->getChild(2);
        ASSERT_TRUE(list);
        std::vector<Widget::Ref> buttons;
        const int button = buttonNode();
        ASSERT_GE(button, 0);
        for (const char* item : c.items) {
            const int id = textId(item);
            ASSERT_GE(id, 0) << item;
            auto b = std::make_shared<Widget>();
            b->initWidget(kTypes, kNodes, button);
            b->setTextRecursive(id);
            list->addChild(b);
            buttons.push_back(b);
        }
        core::ActionHandler handler;
        root->validate(Rect(0, 0, 480, 320), handler);

        core::graphics::IntGraphics g(480, 320);
        g.setClip(0, 0, 480, 320);
        root->draw(std::shared_ptr<core::graphics::IGXGraphics>(&g, [](auto*) {}));
        auto ink = [&](const Rect& r) {
            int n = 0;
            for (int y = std::max(0, r.top); y < std::min(320, r.bottom); ++y)
                for (int x = std::max(0, r.left); x < std::min(480, r.right); ++x)
                    if ((*g.getBuffer())[y * 480 + x] != 0) ++n;
            return n;
        };
        int total = 0;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Rect b = *buttons[i]->getBounds();
            SCOPED_TRACE(c.items[i]);
            EXPECT_GE(b.left, 0);
            EXPECT_LE(b.right, 480);
            EXPECT_GE(b.top, 0);
            EXPECT_LE(b.bottom, 320);
            EXPECT_NEAR((b.left + b.right) / 2, 240, 1) << "centred";
            if (i > 0) {
                EXPECT_GE(b.top, buttons[i - 1]->getBounds()->bottom) << "stacked";
            }
            const int n = ink(b);
            EXPECT_GT(n, 20) << "the text is drawn inside its button";
            total += n;
        }
        // Nothing else of the list is drawn outside the buttons.
        EXPECT_EQ(ink(*list->getBounds()), total);
    }
}

// An achievement's row of the achievements screen (node 25): the icon, and beside it the title
// over the description, both broken in the width left beside the icon, in every language and in
// both looks (earned: fonts 8 and 10; not yet: 9 and 11). Rows stack without overlapping.
TEST_F(MainMenuLook, AchievementRowsKeepTheirTextsBesideTheIcon) {
    constexpr int kRowNode = 25, kListType = 8, kIconType = 52, kTitleType = 54, kTextType = 55,
                  kTable = 2142;
    constexpr int kWidth = 440;  // the achievements list's width
    RM::initSprites(2169);       // the game's sprite table: the icons' sheet
    for (int language = 0; language < Text::LANGUAGE_COUNT; ++language) {
        Text::sLanguageIndex = -1;
        Text::setLocale(language);
        for (const bool earned : {true, false}) {
            auto list = std::make_shared<Widget>();
            list->initWidget(kTypes, kNodes, nodeOfType(kListType));
            std::vector<Widget::Ref> rows;
            for (int a = 0; a < RM::getHeight(kTable); ++a) {
                auto row = std::make_shared<Widget>();
                row->initWidget(kTypes, kNodes, kRowNode);
                auto icon = row->findByWidgetType(kIconType);
                auto title = row->findByWidgetType(kTitleType);
                auto text = row->findByWidgetType(kTextType);
                ASSERT_TRUE(icon && title && text);
                icon->setImageRecursive(RM::encodeSprite(143, RM::getValue(kTable, a, 3)));
                icon->setSpacing(5, 5);  // the menu margin on a 320 px high screen
                title->setTextRecursive(RM::getValue(kTable, a, 0));
                title->setFont(earned ? 8 : 9);
                text->setTextRecursive(RM::getValue(kTable, a, 1));
                text->setFont(earned ? 10 : 11);
                list->addChild(row);
                icon->setAnchor(20);
                icon->setAlignment(20);
                rows.push_back(row);
            }
            core::ActionHandler handler;
            list->validate(Rect(0, 0, kWidth, 320), handler);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto& row = rows[i];
                const Rect icon = *row->findByWidgetType(kIconType)->getBounds();
                const Rect title = *row->findByWidgetType(kTitleType)->getBounds();
                const Rect text = *row->findByWidgetType(kTextType)->getBounds();
                SCOPED_TRACE(::testing::Message()
                             << "language " << language << " earned " << earned << " row " << i << ": "
                             << core::toUtf8(*Text::t(RM::getValue(kTable, i, 1))));
                EXPECT_GE(title.left, icon.right) << "the title beside the icon";
                EXPECT_GE(text.left, icon.right) << "the description beside the icon";
                EXPECT_LE(std::max(title.right, text.right), kWidth);
                EXPECT_GE(text.top, title.bottom) << "the description under the title";
                EXPECT_LT(text.top, icon.bottom) << "the description starts beside the icon";
                // A description takes the width it is given: two lines at most.
                EXPECT_LE(text.getHeight(), 2 * Text::getFontHeight(earned ? 10 : 11));
                if (i > 0) {
                    EXPECT_GE(row->getBounds()->top, rows[i - 1]->getBounds()->bottom) << "rows stacked";
                }
            }
        }
    }
}
