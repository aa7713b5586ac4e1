// What the window display presents, on SDL's dummy video driver (whose
// window pixels stay in memory): the screen scaled into the window after any
// drawing (only changed rows are sent, the picture must not show it), the
// input method's text drawn over the picture and never into the screen, the
// input method's rectangle, the mouse through the scale, the title, and the
// wait of a poll that finds nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

#include "font/font_file.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/graphics/screen_dump.h"
#include "platform/graphics/window_view.h"
#include "platform_test_support.h"

namespace {

using Rows = std::vector<std::string>;

constexpr uint32_t overlayBackground = 0x303078;
constexpr uint32_t overlayInk = 0xFFFFFF;
constexpr uint32_t overlayUnderline = 0xAAAAAA;
constexpr uint32_t overlayCaret = 0xFFFF55;

void pushEditing(const char* utf8, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
    e.edit.start = start;
    e.edit.length = length;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

class WindowPresentTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void TearDown() override {
        resetGraphicsForTest();
        if (font.fd >= 0) closeFont(font);
        unsetenv("SDL_VIDEODRIVER");
    }
    // A window on `adapter`, sized `width` x `height` as a user would size it.
    void open(const std::string& adapter, int width, int height) {
        MachineSettings m;
        m.display = "window";
        m.wait = DisplayWait::pollOnly;  // nobody here to send the event a poll would wait for
        m.adapter = adapter;
        enterGraphics(m);
        ASSERT_EQ(graphresult(), 0);
        if (width > 0) resizeWindowForTest(width, height);
        present();
    }
    // A poll presents; the second one presents what the first one's events asked for.
    static void present() {
        keyWaiting();
        keyWaiting();
    }
    static std::vector<uint32_t> window(int* width, int* height) { return presentedWindowForTest(width, height); }
    // The screen as the window should show it: scaled into the 4:3 view, black around.
    static std::vector<uint32_t> expectedWindow(int width, int height) {
        const Screen& s = currentScreen();
        std::vector<uint32_t> picture(static_cast<size_t>(s.width) * s.height);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = defaultPalette[s.pixels[i]];
        ViewRect v = fitView(width, height);
        std::vector<uint32_t> out(static_cast<size_t>(width) * height, 0);
        scaleRows(picture.data(), s.width, axisTaps(s.width, v.w), axisTaps(s.height, v.h), 0, v.h,
                  out.data() + static_cast<size_t>(v.y) * width + v.x, width);
        return out;
    }
    // A part of the window as rows of characters, one for each colour named.
    static Rows windowRegion(int left, int top, int w, int h, const std::vector<std::pair<uint32_t, char>>& names) {
        int width = 0, height = 0;
        std::vector<uint32_t> px = window(&width, &height);
        Rows rows;
        for (int y = top; y < top + h; ++y) {
            std::string row;
            for (int x = left; x < left + w; ++x) {
                char c = '?';
                for (const auto& [rgb, name] : names)
                    if (px[static_cast<size_t>(y) * width + x] == rgb) c = name;
                row += c;
            }
            rows.push_back(row);
        }
        return rows;
    }
    FontFile font{};
};

TEST_F(WindowPresentTest, OpensAtOneAndAHalfOnADesktopOf1024By768) {
    open("", 0, 0);  // the dummy driver's desktop is 1024 x 768
    int width = 0, height = 0;
    std::vector<uint32_t> px = window(&width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);
}

TEST_F(WindowPresentTest, ShowsTheScreenScaledAfterEveryDrawingAtEveryScale) {
    struct Case {
        const char* name;
        const char* adapter;
        int width, height;
    } cases[] = {
        {"1 x", "vga", 640, 480},          {"1.5 x", "vga", 960, 720}, {"2 x", "vga", 1280, 960},
        {"EGA at 2 x", "ega", 1280, 960}, {"EGA at 1 x", "ega", 640, 480},
        {"resized wider", "vga", 1000, 600}, {"resized taller", "vga", 700, 900},
    };
    // Each step draws and then the window presents: the rows sent must
    // leave the window as a whole redraw would.
    const std::vector<void (*)()> steps = {
        [] {},
        [] { setfillstyle(SOLID_FILL, 2); bar(0, 104, 639, 119); },
        [] { setcolor(14); setwritemode(XOR_PUT); line(0, 122, 8, 122); },
        [] { setcolor(14); line(0, 122, 8, 122); line(80, 146, 88, 146); },  // the mark moves
        [] { setfillstyle(SOLID_FILL, 0); bar(0, 104, 639, 460); },          // rows drawn, nothing changed
        [] { putpixel(639, 349, 15); putpixel(0, 0, 9); },
        [] { setcolor(7); outtextxy(300, 200, "Hi"); },
    };
    for (const Case& c : cases) {
        open(c.adapter, c.width, c.height);
        for (size_t i = 0; i < steps.size(); ++i) {
            steps[i]();
            present();
            int width = 0, height = 0;
            std::vector<uint32_t> shown = window(&width, &height);
            ASSERT_EQ(width, c.width) << c.name;
            ASSERT_EQ(height, c.height) << c.name;
            EXPECT_TRUE(shown == expectedWindow(width, height)) << c.name << ", after step " << i;
        }
        if (std::string(c.name) == "2 x") {
            // A whole scale: each screen pixel a 2 x 2 block of its own colour.
            int width = 0, height = 0;
            std::vector<uint32_t> shown = window(&width, &height);
            int wrong = 0;
            for (int y = 0; y < 960; ++y)
                for (int x = 0; x < 1280; ++x)
                    wrong += shown[static_cast<size_t>(y) * 1280 + x] != defaultPalette[getpixel(x / 2, y / 2)];
            EXPECT_EQ(wrong, 0) << c.name;
        }
    }
}

TEST_F(WindowPresentTest, TheTextBeingComposedIsDrawnAtTheCursorAndNeverIntoTheScreen) {
    ASSERT_TRUE(openFont(font, (std::string(HZ_BIN_DIR) + "/CCLIB.16").c_str()));
    open("", 640, 480);
    setCompositionFont(&font);
    setfillstyle(SOLID_FILL, 2);
    bar(80, 104, 120, 119);  // something under the cursor, so the screen has something to keep
    setTextCursor(80, 104, 8, 16);
    present();
    const std::vector<uint8_t> dumpBefore = encodeScreenDump(currentScreen().pixels, 640, 480);
    const Rows screenBefore = region(80, 104, 17, 18);
    const std::vector<std::pair<uint32_t, char>> names = {
        {overlayBackground, 'b'}, {overlayInk, '#'}, {overlayUnderline, '-'}, {overlayCaret, '|'},
        {defaultPalette[2], 'g'}, {0, '.'}};

    pushEditing("ni", 2, 0);
    present();
    EXPECT_EQ(windowRegion(80, 104, 18, 19, names), (Rows{
        "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g",
        "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g", "bbbbbbbbbbbbbbbb|g",
        "bbbbbbbbbb##bbbb|g",  // the 8 x 8 shapes in the lower half of their cells, as in the text
        "bbbbbbbbbbbbbbbb|g",
        "#####bbbb###bbbb|g",
        "##bb##bbbb##bbbb|g", "##bb##bbbb##bbbb|g", "##bb##bbbb##bbbb|g",
        "##bb##bbb####bbb|g",
        "bbbbbbbbbbbbbbbb|g",
        "bbbbbbbbbbbbbbbbb.",
        "----------------b.",  // underlined: not yet text
        "..................",
    }));
    EXPECT_EQ(region(80, 104, 17, 18), screenBefore) << "getpixel never sees it";
    EXPECT_TRUE(encodeScreenDump(currentScreen().pixels, 640, 480) == dumpBefore) << "nor does the dump";

    // Hanzi in the 16 x 16 font, the caret between them.
    pushEditing("\xE4\xBD\xA0\xE5\xA5\xBD", 1, 0);  // ni hao
    present();
    uint8_t glyph[glyphBytes];
    ASSERT_EQ(readGlyph(font, glyphIndexOf(0xC4, 0xE3), glyph), 16);
    Rows expected;
    for (int row = 0; row < 16; ++row) {
        std::string r;
        for (int col = 0; col < 16; ++col) r += glyph[2 * row + col / 8] & (0x80 >> (col % 8)) ? '#' : 'b';
        expected.push_back(r + "|");
    }
    EXPECT_EQ(windowRegion(80, 104, 17, 16, names), expected);

    // Composed no more: the picture is the screen's again.
    pushEditing("", 0, 0);
    present();
    int width = 0, height = 0;
    EXPECT_TRUE(window(&width, &height) == expectedWindow(640, 480));

    // At the right edge the text moves left so as to stay whole on the screen.
    setTextCursor(632, 104, 8, 16);
    pushEditing("nihao", 5, 0);
    present();
    EXPECT_EQ(windowRegion(597, 120, 4, 2, names), (Rows{"..bb", "..--"})) << "5 letters and the caret: x 599 on";
    EXPECT_TRUE(encodeScreenDump(currentScreen().pixels, 640, 480) == dumpBefore);
}

TEST_F(WindowPresentTest, TheInputMethodsRectangleIsTheCursorCellInTheWindow) {
    struct Case {
        const char* name;
        const char* adapter;
        int width, height;
        int cursorX, cursorY;
        std::vector<int> rect;
    } cases[] = {
        {"1 x", "vga", 640, 480, 8, 104, {8, 104, 8, 16}},
        {"2 x", "vga", 1280, 960, 8, 104, {16, 208, 16, 32}},
        {"1.5 x, row 2 column 11", "vga", 960, 720, 80, 152, {120, 228, 12, 24}},
        {"EGA at 2 x", "ega", 1280, 960, 8, 104, {16, 285, 16, 44}},
        {"resized wider", "vga", 1000, 600, 8, 104, {110, 130, 10, 20}},
    };
    for (const Case& c : cases) {
        open(c.adapter, c.width, c.height);
        setTextCursor(c.cursorX, c.cursorY, 8, 16);
        present();
        EXPECT_EQ(textInputRectForTest(), c.rect) << c.name;
    }
}

TEST_F(WindowPresentTest, TheMouseMapsThroughTheScaleAndTheLetterbox) {
    struct Case {
        const char* name;
        const char* adapter;
        int width, height;
        int windowX, windowY;
        int screenX, screenY;
    } cases[] = {
        {"2 x", "vga", 1280, 960, 301, 251, 150, 125},
        {"1.5 x", "vga", 960, 720, 959, 719, 639, 479},
        {"EGA at 2 x", "ega", 1280, 960, 0, 959, 0, 349},
        {"in the bar left of the picture", "vga", 1000, 600, 50, 300, 0, 240},
        {"resized wider", "vga", 1000, 600, 500, 300, 320, 240},
    };
    for (const Case& c : cases) {
        open(c.adapter, c.width, c.height);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = c.windowX;
        e.button.y = c.windowY;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        MouseState s{};
        mouseDriver(mouseRead, &s);
        EXPECT_EQ(s.buttons, 1) << c.name;
        EXPECT_EQ(s.x, c.screenX) << c.name;
        EXPECT_EQ(s.y, c.screenY) << c.name;
    }
}

TEST_F(WindowPresentTest, TheTitleIsTheLatestSetBeforeOrAfterTheWindowOpened) {
    resetGraphicsForTest();
    setWindowTitle("note.txt \xE2\x80\x93 hzedit");
    setOrUnset("HZ_DISPLAY", "window");
    unsetenv("HZ_KEYS");
    unsetenv("HZ_ADAPTER");
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, mode = 0;
    initgraphWith(&driver, &mode, DisplayWait::pollOnly);
    ASSERT_EQ(graphresult(), 0);
    EXPECT_EQ(windowTitleForTest(), "note.txt \xE2\x80\x93 hzedit") << "set before the window opened";
    setWindowTitle("*note.txt \xE2\x80\x93 hzedit");
    present();
    EXPECT_EQ(windowTitleForTest(), "*note.txt \xE2\x80\x93 hzedit") << "changed while it is open";
    setWindowTitle("b\xFF\xC3.txt");
    present();
    EXPECT_EQ(windowTitleForTest(), "b\xEF\xBF\xBD\xEF\xBF\xBD.txt") << "bytes that are not UTF-8";
}

TEST_F(WindowPresentTest, APollThatFindsNothingWaitsForTheNextEvent) {
    struct Case {
        const char* name;
        const char* mouse;  // HZ_MOUSE
        bool click;         // a click comes first
    } cases[] = {
        {"nothing at all", "", false},
        {"a click when there is no mouse", "none", true},
    };
    for (const Case& c : cases) {
        MachineSettings m;
        m.display = "window";  // waiting for events, as the editor's window does
        m.mouse = c.mouse;
        enterGraphics(m);  // the open presents and takes the window's own events
        ASSERT_EQ(graphresult(), 0);
        if (c.click) {
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.button = SDL_BUTTON_LEFT;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            e.type = SDL_MOUSEBUTTONUP;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        // Sent a moment later, from elsewhere: a poll that did not wait would
        // find nothing. The poll takes the click first, if there is one.
        std::thread sender([] {
            SDL_Delay(200);
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            SDL_strlcpy(e.text.text, "x", sizeof e.text.text);
            SDL_PushEvent(&e);
        });
        bool waiting = keyWaiting();
        sender.join();
        EXPECT_TRUE(waiting) << c.name;
        if (waiting) {
            EXPECT_EQ(readKey(), 'x') << c.name;
        }
    }
}

}  // namespace
