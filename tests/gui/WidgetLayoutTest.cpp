// Layout, scrolling, picking and drawing of widget trees made in code, with texts in a font whose
// characters are one pixel wide and ten high.
#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "core/math/Point.h"
#include "core/math/Rect.h"
#include "gui/Widget.h"
#include "support/PixelGraphics.h"
#include "support/TextFixture.h"

using core::Rect;
using gui::Widget;
using localization::Text;

namespace {

// A widget whose layout and scroll fields the tests set and read.
class Probe : public Widget {
  public:
    using Widget::mBounds;
    using Widget::mDragging;
    using Widget::mLineBreaks;
    using Widget::mPosition;
    using Widget::mPositionMode;
    using Widget::mScrollDecay;
    using Widget::mScrollEnabled;
    using Widget::mScrollPosition;
    using Widget::mScrollTarget;
    using Widget::mScrollVelocity;
    using Widget::mTickerCounter;
    void setType(int32_t t) { mType = t; }
    void setTextId(int32_t t) { mText = t; }
    void setImageId(int32_t i) { mImage = i; }
};
using ProbeRef = std::shared_ptr<Probe>;

ProbeRef widget(int32_t type, int32_t anchor = 0) {
    auto w = std::make_shared<Probe>();
    w->setType(type);
    w->setTextId(-1);
    w->setImageId(-1);
    w->setAnchor(anchor);
    return w;
}
// A picture-less image widget of a fixed size.
ProbeRef box(int32_t w, int32_t h, int32_t anchor = 0) {
    auto b = widget(Widget::TYPE_IMAGE, anchor);
    b->setFixedSize(w, h);
    return b;
}
ProbeRef container(int32_t mode, std::vector<ProbeRef> children, int32_t sx = 0, int32_t sy = 0) {
    auto c = widget(Widget::TYPE_CONTAINER);
    c->setLayout(mode);
    c->setSpacing(sx, sy);
    for (auto& ch : children) c->addChild(ch);
    return c;
}
Rect edgesOf(const Widget::Ref& w) { return *w->getBounds(); }

class WidgetLayout : public textfixture::TextTest {
  protected:
    void SetUp() override {
        TextTest::SetUp();
        // Text 0: 300 characters; 1: 100; 2: 49 words of three letters; 3: "abc".
        std::vector<core::String> texts = {core::String(300, u'a'), core::String(100, u'a'), u"", u"abc"};
        for (int i = 0; i < 49; ++i) texts[2] += i ? u" abc" : u"abc";
        texts.resize(40);
        putStrings(0, texts);
        Text::setLocale(0);
        textfixture::putBytes(1250, textfixture::unitFontData(u"abc"));
        textfixture::putInts(1241, 6, 1, {1250, 1270, 0, 0, 0, -1});
        Text::setFontDefinition(1241);
        Widget::sScrollIndicatorUpImage = Widget::sScrollIndicatorDownImage = -1;
        Widget::sScrollIndicatorUpHeight = Widget::sScrollIndicatorDownHeight = 0;
        Widget::resetPick();
    }
    void TearDown() override {
        Widget::sScrollIndicatorUpImage = Widget::sScrollIndicatorDownImage = -1;
        Widget::sScrollIndicatorUpHeight = Widget::sScrollIndicatorDownHeight = 0;
        TextTest::TearDown();
    }
    // A scrollable list of rows h high with spacing 2, the first at y = 2, its visible area at
    // most y 2 to 102 and the list anchored as given.
    ProbeRef list(int rows, int h = 30, int anchor = 16) {
        std::vector<ProbeRef> children;
        for (int i = 0; i < rows; ++i) {
            children.push_back(box(200, h));
            children.back()->setSelectable(true);
        }
        auto l = container(4, children, 0, 2);
        l->setAnchor(anchor);
        l->setScrollable(true);
        l->setSelectable(true);
        l->setMaxVisibleArea(Rect(0, 2, 200, 100));
        l->calculateSize(Rect(0, 0, 200, 1000));
        return l;
    }
};

}  // namespace

// ------------------------------------------------------------------------------------- layout

TEST_F(WidgetLayout, TextsTakeTheirMeasuredSizeWithinTheArea) {
    struct Case {
        int type, text, fixedWidth, spacing;
        Rect area;
        Rect bounds;
    } cases[] = {
        // A one-line text is cut to its area, then gets its spacing.
        {Widget::TYPE_LINE, 0, 0, 0, Rect(40, 0, 200, 50), {}},
        {Widget::TYPE_LINE, 1, 0, 0, Rect(40, 0, 200, 50), {}},
        {Widget::TYPE_LINE, 1, 0, 3, Rect(40, 0, 200, 50), {}},
        // A wrapped text of fixed width 200 breaks at 200 less twice the spacing.
        {Widget::TYPE_TEXT, 2, 200, 4, Rect(0, 0, 1000, 500), {}},
    };
    cases[0].bounds = Rect(40, 0, 200, 10);
    cases[1].bounds = Rect(40, 0, 100, 10);
    cases[2].bounds = Rect(40, 0, 106, 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << c.text << " spacing " << c.spacing);
        auto w = widget(c.type);
        w->setTextId(c.text);
        w->setSpacing(c.spacing, c.spacing);
        w->setFixedSize(c.fixedWidth, 0);
        w->calculateSize(c.area);
        if (c.type == Widget::TYPE_LINE) {
            EXPECT_EQ(edgesOf(w).left, c.bounds.left);
            EXPECT_EQ(edgesOf(w).right, c.bounds.right);
            EXPECT_EQ(edgesOf(w).getHeight(), c.bounds.getHeight());
        } else {
            auto expected = Text::breakLine(c.text, 0, 192);
            ASSERT_TRUE(expected);
            ASSERT_TRUE(w->mLineBreaks);
            EXPECT_EQ(std::vector<int>(w->mLineBreaks->begin(), w->mLineBreaks->end()),
                      std::vector<int>(expected->begin(), expected->end()));
            EXPECT_EQ(edgesOf(w).getWidth(), 208) << "the fixed width, then the spacing";
            EXPECT_EQ(edgesOf(w).getHeight(), 10 * (*expected)[0] + 8);
        }
    }
}

TEST_F(WidgetLayout, FlowsRowsAnchorsAndPushes) {
    // Horizontal flow, 100 wide, spacing 5: x 5 and 50, then a new row at x 0.
    auto h = container(2, {box(40, 10, 6), box(40, 10, 6), box(40, 10, 6)}, 5, 5);
    h->calculateSize(Rect(0, 0, 100, 100));
    EXPECT_EQ(edgesOf(h->getChild(0)).left, 5);
    EXPECT_EQ(edgesOf(h->getChild(1)).left, 50);
    EXPECT_EQ(edgesOf(h->getChild(2)).left, 0);
    EXPECT_EQ(edgesOf(h->getChild(1)).top, edgesOf(h->getChild(0)).top);
    EXPECT_EQ(edgesOf(h->getChild(2)).top - edgesOf(h->getChild(0)).top, 20) << "row height 10 + 2 x 5";

    // Vertical flow: centred, left and right in the width of the widest child.
    auto v = container(4, {box(50, 10, 1), box(100, 20, 4), box(30, 10, 8)});
    v->calculateSize(Rect(0, 0, 300, 300));
    const int lefts[] = {25, 0, 70}, tops[] = {0, 10, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(edgesOf(v->getChild(i)).left, lefts[i]) << i;
        EXPECT_EQ(edgesOf(v->getChild(i)).top, tops[i]) << i;
    }
    EXPECT_EQ(edgesOf(v).getWidth(), 100);

    // Mode 6: a child overlapping an earlier top-aligned one lands a pixel below it.
    auto first = box(50, 20, 16 | 4);
    first->setAlignment(16);
    auto pushed = container(6, {first, box(50, 20, 16 | 4)});
    pushed->calculateSize(Rect(0, 0, 200, 200));
    EXPECT_EQ(edgesOf(pushed->getChild(1)).top, 21);
    EXPECT_EQ(edgesOf(pushed).getHeight(), 200) << "mode 6 takes the whole area";

    // A child wider than its area, anchored right, keeps its left edge on the area's.
    auto wide = container(1, {box(300, 10, 8)});
    wide->calculateSize(Rect(20, 0, 100, 50));
    EXPECT_EQ(edgesOf(wide->getChild(0)).left, 20);
}

TEST_F(WidgetLayout, EvenListsShowWholeRows) {
    struct Case {
        int rows, rowHeight, anchor;
        int visibleTop, visibleHeight;
        bool scrollEnabled;
    } cases[] = {
        {10, 30, 32, 8, 94, true},  // fit 3 x 32 - 2 = 94, moved down by the 6 left over
        {10, 30, 2, 5, 94, true},   // centred: half of it
        {10, 30, 16, 2, 94, true},  // anchored at the top: stays
        {3, 30, 16, 2, 94, false},  // 3 rows of pitch 32 fit: no drag scrolling
        {4, 0, 16, 2, 6, false},    // rows of height 0 and spacing 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.rowHeight << " anchor " << c.anchor);
        auto l = list(c.rows, c.rowHeight, c.anchor);
        auto va = l->getVisibleArea();
        ASSERT_TRUE(va);
        EXPECT_EQ(va->top, c.visibleTop);
        EXPECT_EQ(va->getHeight(), c.visibleHeight);
        EXPECT_EQ(edgesOf(l).top, c.visibleTop) << "the list moves with its visible area";
        EXPECT_EQ(l->mScrollEnabled, c.scrollEnabled);
    }
    // Rows of no height at all (no spacing either) and an all-hidden list skip the fit.
    auto flat = container(4, {box(200, 0), box(200, 0)});
    flat->setScrollable(true);
    flat->getBounds()->set(0, 0, 200, 300);
    flat->setVisibleArea(Rect(0, 0, 200, 100));
    EXPECT_EQ(flat->getVisibleArea()->getHeight(), 100);
    auto hidden = list(3);
    for (int i = 0; i < 3; ++i) hidden->getChild(i)->setVisible(false);
    EXPECT_EQ(hidden->getMinChildHeight(), 0);
    hidden->calculateSize(Rect(0, 0, 200, 1000));
    EXPECT_FALSE(hidden->mScrollEnabled);
    EXPECT_EQ(hidden->getMaxVisibleChild(), nullptr);
}

TEST_F(WidgetLayout, AbsolutePositionsCountFromTheScreen) {
    struct Case {
        int px, py, mode, anchor;
        int x, y;  // where the anchor point lands on 480 x 320
    } cases[] = {
        {-10, 512, 2, 4 | 16, 475, 160},
        {100, 50, 1, 4 | 16, 100, 50},
        {-20, -30, 1, 8 | 32, 460, 290},
        {512, 512, 2, 0, 240, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " mode " << c.mode);
        auto w = box(20, 10, c.anchor);
        w->calculateSize(Rect(0, 0, 480, 320));
        w->mPosition = std::make_shared<core::Point>(c.px, c.py);
        w->mPositionMode = c.mode;
        w->applyAbsolutePosition(480, 320);
        const Rect b = edgesOf(w);
        EXPECT_EQ((c.anchor & 8) ? b.right : (c.anchor & 4) ? b.left : (b.left + b.right) >> 1, c.x);
        EXPECT_EQ((c.anchor & 32) ? b.bottom : (c.anchor & 16) ? b.top : (b.top + b.bottom) >> 1, c.y);
        EXPECT_EQ(b.getWidth(), 20);
    }
}

// -------------------------------------------------------------------------- scrolling, picking

TEST_F(WidgetLayout, AFlingGlidesThenCreepsToARow) {
    auto l = list(10);
    l->startScrolling(0, 200);
    l->setScrollPosition(0, 100);
    l->setScrollPosition(0, 80);  // last step 20 up
    l->stopScrolling();
    EXPECT_TRUE(l->isScrolling());
    std::vector<int> steps, positions;
    for (int f = 0; f < 4; ++f) {
        const int before = l->mScrollTarget->y;
        l->updateScrollPosition();
        steps.push_back(before - l->mScrollTarget->y);
        positions.push_back(l->getScrollPositionY());
    }
    EXPECT_EQ(steps, (std::vector<int>{20, 17, 15, 13}));
    EXPECT_EQ(positions[0], -120);
    EXPECT_EQ(positions[1], -130);
    EXPECT_EQ(positions[2], -143);

    // From a target of -45 with a step below a pixel the target creeps to a row boundary.
    struct Creep {
        int velocity, second, end;
    } creeps[] = {{-1, -46, -64}, {1, -44, -32}};
    for (const auto& c : creeps) {
        SCOPED_TRACE(c.velocity);
        auto r = list(10);
        r->mScrollTarget->set(0, -45);
        r->mScrollVelocity->set(0, c.velocity);
        r->mScrollDecay = 100;
        r->updateScrollPosition();
        EXPECT_EQ(r->mScrollTarget->y, c.second);
        for (int f = 0; f < 60; ++f) r->updateScrollPosition();
        EXPECT_EQ(r->mScrollTarget->y, c.end);
        EXPECT_EQ(r->mScrollDecay, 0);
    }
}

TEST_F(WidgetLayout, TargetsStayWithinTheList) {
    // Dragged 100 past the start: the gap shows, then the list eases back to 0.
    auto l = list(10);
    l->startScrolling(0, 0);
    l->setScrollPosition(0, 100);
    EXPECT_EQ(l->getScrollPositionY(), 100);
    l->stopScrolling();
    l->updateScrollPosition();
    EXPECT_EQ(l->mScrollTarget->y, 0);
    int last = l->getScrollPositionY();
    for (int f = 0; f < 20; ++f) {
        l->updateScrollPosition();
        if (l->mScrollDecay < 1) l->easeScrollPosition();
        EXPECT_LE(l->getScrollPositionY(), last);
        last = l->getScrollPositionY();
    }
    EXPECT_EQ(last, 0);

    // Content shorter than its area: target 0 whatever is asked; paging only marks it scrolled.
    auto s = list(2);
    s->setScrollPositionTarget(0, -50);
    EXPECT_EQ(s->mScrollTarget->y, 0);
    s->startScrolling(0, 0);
    s->setScrollPosition(0, -40);
    s->stopScrolling();
    EXPECT_EQ(s->getScrollPositionY(), 0);
    s->hasBeenScrolled();
    s->pageDown();
    EXPECT_EQ(s->mScrollTarget->y, 0);
    EXPECT_TRUE(s->hasBeenScrolled());
    EXPECT_FALSE(s->hasBeenScrolled());

    // A page is the visible height less a row; the lowest offset is 94 - 318.
    auto p = list(10);
    p->pageDown();
    EXPECT_EQ(p->mScrollTarget->y, -64);
    for (int i = 0; i < 5; ++i) p->pageDown();
    EXPECT_EQ(p->mScrollTarget->y, -64) << "the position has not moved";
    p->mScrollPosition->set(0, -200);
    p->pageDown();
    EXPECT_EQ(p->mScrollTarget->y, 94 - 318);

    // ensureVisible brings a row in, ignores a removed child, and stops after a fling.
    auto e = list(10);
    e->ensureVisible(e->getChild(5));
    const int shown = e->getVisibleArea()->bottom - edgesOf(e->getChild(5)).bottom;
    EXPECT_EQ(e->mScrollTarget->y, shown);
    auto removed = e->getChild(9);
    e->removeChild(removed);
    e->ensureVisible(removed);
    EXPECT_EQ(e->mScrollTarget->y, shown);
    EXPECT_EQ(e->getMaxVisibleChild(), e->getChild(3)) << "rows 3 to 5 show whole, row 3 first";
    e->stopScrolling();
    e->ensureVisible(e->getChild(0));
    EXPECT_NE(e->mScrollTarget->y, 0);
}

TEST_F(WidgetLayout, PicksExactHitsBeforeNearOnes) {
    const int sel = Widget::FLAG_SELECTABLE;
    struct Case {
        const char* what;
        int x, y;
        int expected;  // index into the widgets below, -1 none
        int distance;  // after the recursive step
    } cases[] = {
        {"inside the child: the container answers", 20, 20, 0, 0},
        {"3 pixels right of the 40 x 20 button", 143, 110, 2, 3},
        {"inside the later button beats the near one", 147, 110, 3, 0},
        {"the nearer of two near ones", 145, 110, 3, 1},
        {"inside the first button", 139, 110, 2, 0},
        {"outside every scaled box", 300, 300, -1, INT_MAX},
    };
    auto child = box(20, 20, 0);
    child->setSelectable(true);
    auto outer = container(5, {child});
    outer->setSelectable(true);
    auto button = box(40, 20);
    button->setSelectable(true);
    auto later = box(10, 20);
    later->setSelectable(true);
    auto root = container(5, {outer, button, later});
    outer->getBounds()->set(10, 10, 40, 40);
    child->getBounds()->set(15, 15, 20, 20);
    button->getBounds()->set(100, 100, 40, 20);
    later->getBounds()->set(146, 100, 10, 20);
    const Widget::Ref widgets[] = {outer, child, button, later};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        root->pick(c.x, c.y, sel, 0, 0);
        EXPECT_EQ(Widget::sBestPick, c.expected < 0 ? nullptr : widgets[c.expected]);
        EXPECT_EQ(Widget::sBestPickDistance, c.distance);
        Widget::resetPick();
        EXPECT_EQ(root->pick(c.x, c.y, sel), c.expected < 0 ? nullptr : widgets[c.expected]);
        EXPECT_EQ(Widget::sBestPick, nullptr);
        EXPECT_EQ(Widget::sBestPickDistance, INT_MAX);
    }
    // A list's visible area bounds its picks; its offset is taken off the point.
    auto l = list(10);
    l->mScrollPosition->set(0, -64);
    EXPECT_EQ(l->pick(50, 10, sel), l) << "the list itself is selectable";
    l->setSelectable(false);
    EXPECT_EQ(l->pick(50, 10, sel), l->getChild(2));
    EXPECT_EQ(l->pick(50, 150, sel), nullptr);
}

// ------------------------------------------------------------------------------------ drawing

namespace {

// Logs the calls widgets make, with the translation applied to nothing.
class Recorder : public PixelGraphics {
  public:
    Recorder() : PixelGraphics(1, 1) {}
    int32_t alpha = 255, tx = 0, ty = 0;
    std::vector<std::string> calls;
    std::string fmt(const char* what, std::initializer_list<int32_t> v) {
        std::string s = what;
        for (int32_t x : v) s += " " + std::to_string(x);
        return s;
    }
    int32_t getAlpha() override { return alpha; }
    void setAlpha(int32_t a) override { alpha = std::clamp(a, 0, 255); }
    int32_t setColor(int32_t c) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "color %08x", static_cast<unsigned>(c));
        calls.push_back(buf);
        return PixelGraphics::setColor(c);
    }
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        calls.push_back(fmt("fill", {x, y, w, h}));
    }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        calls.push_back(fmt("line", {x1, y1, x2, y2}));
    }
    void drawString(int32_t text, int32_t x, int32_t y, int32_t anchor) override {
        calls.push_back(fmt("string", {text, x, y, anchor}));
    }
    void drawText(int32_t text, const core::ShortArray&, int32_t x, int32_t y, int32_t anchor) override {
        calls.push_back(fmt("text", {text, x, y, anchor}));
    }
    void drawImageAligned(int32_t image, int32_t x, int32_t y, int32_t anchor) override {
        calls.push_back(fmt("image", {image, x, y, anchor}));
    }
    void pushClip() override {
        calls.push_back("push");
        PixelGraphics::pushClip();
    }
    bool clipRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
        calls.push_back(fmt("clip", {x, y, w, h}));
        return true;
    }
    void popClip() override {
        calls.push_back("pop");
        PixelGraphics::popClip();
    }
    void translate(int32_t dx, int32_t dy) override { tx += dx, ty += dy; }
    void setTranslation(int32_t x, int32_t y) override { tx = x, ty = y; }
    std::shared_ptr<core::Point> getTranslation() override { return std::make_shared<core::Point>(tx, ty); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// A child that notes the alpha it is drawn with.
class AlphaProbe : public Probe {
  public:
    std::vector<int>* seen = nullptr;
    void draw(const std::shared_ptr<core::graphics::IGXGraphics>& g) override {
        seen->push_back(g->getAlpha());
    }
};

}  // namespace

TEST_F(WidgetLayout, DrawsInTreeOrderAndRestoresTheColour) {
    auto g = std::make_shared<Recorder>();
    auto label = widget(Widget::TYPE_LINE, 4 | 16);
    label->setTextId(3);
    label->setColor(0x11);
    label->setSpacing(2, 3);
    auto filled = box(30, 20, 4 | 16);
    filled->setFill(true);
    filled->setColor(0x22);
    auto line = box(30, 1, 4 | 16);
    line->setFill(true);
    line->setColor(0x33);
    auto root = container(4, {label, filled, line});
    root->setColor(0x44);
    root->calculateSize(Rect(0, 0, 200, 200));
    g->color = 0x55;
    root->draw(g);
    // The label's reference point moves in by its spacing; a 20-high fill covers 21 rows.
    const std::vector<std::string> expected = {
        "color 00000044",  "color 00000011",  "string 3 2 3 0", "color 00000044",
        "color 00000022",  "fill 0 16 30 21", "color 00000044", "color 00000033",
        "line 0 36 30 36", "color 00000044",  "color 00000055",
    };
    EXPECT_EQ(g->take(), expected);
    EXPECT_EQ(g->color, 0x55);
}

TEST_F(WidgetLayout, ATooWideLineRunsAfterItsPause) {
    auto g = std::make_shared<Recorder>();
    auto t = widget(Widget::TYPE_LINE, 4 | 16);
    t->setTextId(1);  // 100 pixels
    t->setFixedSize(60, 0);
    t->calculateSize(Rect(0, 0, 200, 50));
    std::vector<int> xs;
    for (int f = 1; f <= 47; ++f) {
        t->draw(g);
        auto calls = g->take();
        ASSERT_GE(calls.size(), 2u);
        xs.push_back(std::stoi(calls[1].substr(9)));
    }
    for (int f = 1; f <= 44; ++f) EXPECT_EQ(xs[f - 1], 0) << "frame " << f;
    EXPECT_EQ(xs[44], -4);
    EXPECT_EQ(xs[45], -8);
    EXPECT_EQ(t->mTickerCounter, 47 * 4200);

    // A text that fits draws once and keeps its counter.
    auto fits = widget(Widget::TYPE_LINE, 4 | 16);
    fits->setTextId(3);
    fits->calculateSize(Rect(0, 0, 200, 50));
    for (int f = 0; f < 50; ++f) fits->draw(g);
    EXPECT_EQ(fits->mTickerCounter, 0);
}

// Words at a fixed place on the screen, laid out among others as a screen's tree lays them out,
// are drawn at that place from the first frame on, and the second frame draws them where the
// first did: taken from where the layout left them, the first frame would show them elsewhere.
TEST_F(WidgetLayout, AWidgetAtAFixedPlaceIsDrawnThereFromTheFirstFrame) {
    struct Case {
        const char* name;
        int type, anchor, spacing, px, py;
        const char* call;  // the first frame's drawing call
    } cases[] = {
        {"a line centred on its place", Widget::TYPE_LINE, 1 | 16, 0, 240, 82, "string 3 240 82 17"},
        {"a line at its corner, spaced", Widget::TYPE_LINE, 4 | 16, 2, 100, 50, "string 3 102 52 20"},
        {"wrapped words at the foot", Widget::TYPE_TEXT, 1 | 32, 0, 240, 230, "text 3 240 230 33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_shared<Recorder>();
        auto placed = widget(c.type, c.anchor);
        placed->setAlignment(c.anchor);
        placed->setTextId(3);
        placed->setSpacing(c.spacing, c.spacing);
        placed->mPosition = std::make_shared<core::Point>(c.px, c.py);
        placed->mPositionMode = 1;
        auto root = container(6, {box(480, 40, 4 | 16), placed});
        root->calculateSize(Rect(0, 0, 480, 320));
        std::vector<std::string> frames[2];
        for (auto& frame : frames) {
            root->draw(g);
            for (const std::string& call : g->take())
                if (call.rfind("string", 0) == 0 || call.rfind("text", 0) == 0) frame.push_back(call);
        }
        EXPECT_EQ(frames[0], std::vector<std::string>{c.call});
        EXPECT_EQ(frames[1], frames[0]);
    }
}

TEST_F(WidgetLayout, ListRowsAlternateAndTheCentreFades) {
    auto g = std::make_shared<Recorder>();
    auto rows = container(4, {box(50, 10), box(50, 10), box(50, 10), box(50, 10)}, 0, 4);
    rows->getChild(1)->setVisible(false);
    rows->setListItem(1);
    rows->calculateSize(Rect(0, 0, 200, 200));
    rows->draw(g);
    std::vector<std::string> fills;
    for (auto& c : g->take())
        if (c.rfind("color 40", 0) == 0 || c.rfind("fill", 0) == 0) fills.push_back(c);
    const std::vector<std::string> expected = {"color 40c0c0c0",  "fill 0 2 50 14", "color 40101010",
                                               "fill 0 16 50 14", "color 40c0c0c0", "fill 0 30 50 14"};
    EXPECT_EQ(fills, expected);

    // A centre-selection list: the centre row at 254, a row a quarter of the height off at 126.
    std::vector<int> seen;
    auto centre = container(5, {});
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_shared<AlphaProbe>();
        p->setType(Widget::TYPE_IMAGE);
        p->seen = &seen;
        centre->addChild(p);
    }
    centre->setScrollable(true);
    centre->setCenterSelection(true);
    centre->getBounds()->set(0, 0, 100, 200);
    centre->getChild(0)->getBounds()->set(0, 90, 100, 20);   // centre 100
    centre->getChild(1)->getBounds()->set(0, 140, 100, 20);  // 50 off
    centre->getChild(2)->getBounds()->set(0, 190, 100, 20);  // 100 off
    centre->setVisibleArea(Rect(0, 0, 100, 200));
    centre->draw(g);
    EXPECT_EQ(seen, (std::vector<int>{254, 126, 0}));
    EXPECT_EQ(g->alpha, 255);
    // No visible height: full alpha.
    seen.clear();
    centre->getVisibleArea()->set(0, 0, 100, 0);
    centre->draw(g);
    EXPECT_EQ(seen, (std::vector<int>{255, 255, 255}));
}

TEST_F(WidgetLayout, IndicatorsShowWhereTheListCanGo) {
    textfixture::putInts(1300, 8, 6, std::vector<int32_t>(48, -1));
    textfixture::putInts(1301, 8, 4, std::vector<int32_t>(32, -1));
    Widget::setScrollIndicators(1300, 1301);
    auto g = std::make_shared<Recorder>();
    auto l = list(10);
    const Rect va = *l->getVisibleArea();
    EXPECT_EQ(edgesOf(l).getHeight(), 318 + 6 + 4) << "the bounds hold both strips";
    auto images = [&] {
        std::vector<std::string> out;
        for (auto& c : g->take())
            if (c.rfind("image", 0) == 0) out.push_back(c);
        return out;
    };
    l->draw(g);
    EXPECT_EQ(images(), (std::vector<std::string>{"image 1301 0 " + std::to_string(va.bottom) + " 16"}));
    l->mScrollTarget->set(0, -(edgesOf(l).getHeight() - 10 - va.getHeight()));
    l->mScrollPosition->set(*l->mScrollTarget);
    l->draw(g);
    EXPECT_EQ(images(), (std::vector<std::string>{"image 1300 0 " + std::to_string(va.top) + " 32"}));
    l->mScrollTarget->set(0, -20);
    l->draw(g);
    EXPECT_EQ(images().size(), 2u);
    // The children are drawn clipped to the visible area and the translation comes back.
    auto calls = g->take();
    l->draw(g);
    calls = g->take();
    EXPECT_EQ(calls.front().rfind("color", 0), 0u);
    EXPECT_NE(
        std::find(calls.begin(), calls.end(),
                  "clip 0 " + std::to_string(va.top - 2) + " 200 " + std::to_string(va.getHeight() + 3)),
        calls.end());
    EXPECT_EQ(g->tx, 0);
    EXPECT_EQ(g->ty, 0);
    // Picks land on the row drawn there, which the up strip pushes down: just above a row's
    // drawn bottom is still that row.
    l->setSelectable(false);
    l->mScrollPosition->set(0, -20);
    for (int k = 1; k < 4; ++k) {
        const auto row = l->getChild(k);
        const int32_t bottom = row->getBounds()->bottom - 20 + Widget::sScrollIndicatorUpHeight;
        if (bottom - 2 < va.top || bottom - 2 >= va.bottom) continue;
        EXPECT_EQ(l->pick(50, bottom - 2, Widget::FLAG_SELECTABLE), row) << "row " << k;
    }
}
