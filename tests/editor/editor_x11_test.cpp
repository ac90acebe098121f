// The editor in a real X11 window of a host, on a private Xvfb server: input goes in
// through XTest as a person's would, and what the window shows is read back from the server.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>

#include "editor_fixture.h"
#include "gui/cpopuplist.h"
#include "tests/gui/unopenable_parents.h"
#include "tests/gui/xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using test::Automation;

// Two clients share the server: the test's own connection, which makes the host window, sends
// input and reads the screen, and the editor's, which is served in host.idle(). Input therefore
// has an effect only after the server has handled it and idle has run, which is why the tests wait
// with idleUntil rather than check straight after sending.
class X11Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "no Xvfb to run an X server for the test";
        // A null name makes Xlib read DISPLAY, so the server has to be running by now.
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        int eventBase, errorBase, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));
        parent = makeHostWindow();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped or failed SetUp too, when there may be no
        // connection.
        if (display) {
            // The editor closes first, while its parent window still exists. Some tests end with
            // it closed already, and then there is no frame.
            if (host.frame())
                host.close();
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    // Makes a window of the editor's unscaled size, away from the screen's corner, so that window
    // and screen coordinates differ and a mix-up between them shows.
    Window makeHostWindow()
    {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 312, 192, 0, 0, 0);
        // Selected before mapping, or the MapNotify awaited below could be missed and the loop
        // would block for good.
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        // Until the window is mapped it gets no pointer input and has nothing on screen to read
        // back.
        for (XEvent e; XNextEvent(display, &e), e.type != MapNotify;) {
        }
        return w;
    }
    // A VST 2 host hands its window over in a pointer argument; on X11 that carries the window's
    // number, not an address.
    void* handle(Window w) const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); }

    // Runs the host's idle until the condition holds, as a host's timer would.
    template <typename Condition>
    bool idleUntil(Condition done, int rounds = 5000)
    {
        for (int i = 0; i < rounds; ++i) {  // generous: a loaded CI machine is slow, success ends early
            // Waits until the server has handled what the test sent, so that the resulting events
            // are on their way to the editor before idle looks for them. False keeps the test's
            // own events in the queue.
            XSync(display, False);
            host.idle();
            if (done())
                return true;
            // With 5000 rounds of at least a millisecond, a condition that never holds gives up
            // after five seconds or more.
            usleep(1000);
        }
        return false;
    }
    // Input and screen reads work in root coordinates, while the tests think in frame coordinates.
    // The editor's window sits at 0,0 of the parent, so translating from the parent is enough.
    CPoint onScreen(CPoint inFrame) const
    {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(display, parent, DefaultRootWindow(display), inFrame.x, inFrame.y, &x, &y, &child);
        return CPoint(x, y);
    }
    void pointerTo(CPoint inFrame)
    {
        CPoint p = onScreen(inFrame);
        XTestFakeMotionEvent(display, DefaultScreen(display), p.x, p.y, CurrentTime);
        XSync(display, False);
    }
    // The button stays down until a second call with false, and pointer moves in between make a
    // drag.
    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XSync(display, False);
    }
    // XTest presses physical keys, so the symbol is first looked up in the server's keyboard map.
    // A modifier stays held until it is released here.
    void key(KeySym symbol, bool down)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), down, CurrentTime);
        XSync(display, False);
    }
    // What the server shows in a rectangle of the root window.
    gui::PixelBuffer screen(CPoint topLeft, int width, int height)
    {
        gui::PixelBuffer out(width, height);
        XImage* image = XGetImage(display, DefaultRootWindow(display), topLeft.x, topLeft.y, unsigned(width),
                                  unsigned(height), AllPlanes, ZPixmap);
        // A failed read returns the buffer as constructed; the comparison then normally fails and
        // idleUntil tries again.
        if (!image)
            return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.set(x, y, gui::Pixel(XGetPixel(image, x, y) & 0xFFFFFF));
        XDestroyImage(image);
        return out;
    }
    // Compares the whole 312 by 192 area, so it needs an open, unscaled editor with nothing lying
    // over it.
    bool windowShowsFrame()
    {
        return screen(onScreen(CPoint()), 312, 192).pixels() == host.frame()->getPixels().pixels();
    }

    // Declared before the host and so destroyed after it: the server outlives the editor's
    // connection.
    test::XvfbServer server;
    test::EditorHost host;
    Display* display = nullptr;
    Window parent = 0;
};

TEST_F(X11Editor, OpensAChildOfTheHostsWindowThatShowsTheFrame)
{
    ASSERT_TRUE(host.open(handle(parent)));
    XSync(display, False);
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    ASSERT_EQ(count, 1u);
    XWindowAttributes a;
    XGetWindowAttributes(display, children[0], &a);
    XFree(children);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 312);
    EXPECT_EQ(a.height, 192);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); }));

    host.close();
    XSync(display, False);
    // Xlib sets children to null when there are none, so the pointer freed above is not freed
    // again.
    XQueryTree(display, parent, &root, &up, &children, &count);
    EXPECT_EQ(count, 0u) << "close destroys the child window";
    if (children)
        XFree(children);
}

TEST_F(X11Editor, DragOnCoarseAutomatesParameter3WhileTheDisplayFollows)
{
    ASSERT_TRUE(host.open(handle(parent)));
    ASSERT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
    CPoint start = test::centre(test::placeOf(kCoarse).knob);
    pointerTo(start);
    button(true);
    // Six moves of 5 pixels. A pixel is worth 0.005, so 30 of them take the start value 0.5 to
    // 0.65, which is 7 semitones.
    for (int dx = 5; dx <= 30; dx += 5)
        pointerTo(start.offset(dx, 0));
    ASSERT_TRUE(idleUntil([&] { return host.displayText(kCoarse) == "7 st"; }));
    // Checked before the release, so a knob that repainted only at the end of the drag would fail.
    EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); })) << "the new text is on screen, button held";
    button(false);
    std::vector<Automation> sent = test::automationLog().take();
    ASSERT_FALSE(sent.empty());
    for (const Automation& a : sent)
        EXPECT_EQ(a.index, kCoarse);
    EXPECT_FLOAT_EQ(sent.back().value, 0.65f);
    EXPECT_FLOAT_EQ(host.getParameter(kCoarse), 0.65f);
}

// A host that runs the editor from its own run loop (a VST 3 view's file descriptor, an LV2
// host's idle calls) watches the editor's descriptor and calls idle when it turns readable:
// a whole drag arrives that way, with no timer of ours.
TEST_F(X11Editor, AHostRunLoopWatchingTheEventDescriptorGetsTheWholeDrag)
{
    EXPECT_EQ(host.editor()->eventDescriptor(), -1) << "closed";
    ASSERT_TRUE(host.open(handle(parent)));
    const int descriptor = host.editor()->eventDescriptor();
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
    // Empties the log, so that the list compared below holds nothing but the drag.
    test::automationLog().takeEvents();

    CPoint start = test::centre(test::placeOf(kCoarse).knob);
    pointerTo(start);
    button(true);
    // One jump instead of several steps, so exactly one value is expected between the begin and
    // the end.
    pointerTo(start.offset(30, 0));
    button(false);
    const std::vector<test::HostEvent> drag = {test::began(kCoarse), test::automated(kCoarse, 0.65f),
                                               test::ended(kCoarse)};
    std::vector<test::HostEvent> heard;
    pollfd watched{descriptor, POLLIN, 0};
    // Idle runs only when the descriptor is readable. An event that idle left in Xlib's own queue
    // would not make it readable again; poll would then time out after 5 seconds and the
    // comparison below would fail.
    while (heard.size() < drag.size() && poll(&watched, 1, 5000) > 0) {
        host.idle();
        for (const test::HostEvent& e : test::automationLog().takeEvents())
            heard.push_back(e);
    }
    EXPECT_EQ(heard, drag);
    host.close();
    EXPECT_EQ(host.editor()->eventDescriptor(), -1);
}

TEST_F(X11Editor, ShiftDragIsFiner)
{
    ASSERT_TRUE(host.open(handle(parent)));
    ASSERT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
    CPoint start = test::centre(test::placeOf(kFine).knob);
    pointerTo(start);
    // Held before the button goes down, so the drag is a fine one from its start.
    key(XK_Shift_L, true);
    button(true);
    pointerTo(start.offset(100, 0));
    EXPECT_TRUE(idleUntil([&] { return host.getParameter(kFine) != 0.5f; }));
    button(false);
    key(XK_Shift_L, false);
    // Shift divides the movement by the zoom factor of 100: 100 pixels × 0.005 / 100 = 0.005 above
    // the start value 0.5.
    EXPECT_NEAR(host.getParameter(kFine), 0.505f, 1e-6f);
}

TEST_F(X11Editor, ControlClickOnDryWetSendsOneHalf)
{
    ASSERT_TRUE(host.open(handle(parent)));
    ASSERT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
    pointerTo(test::centre(test::placeOf(kDryWet).knob));
    // Dry/wet opens at "0 / 100", so going to the knob's default of 0.5 is a visible change. The
    // single logged value also shows that releasing the button sends nothing more.
    key(XK_Control_L, true);
    button(true);
    button(false);
    key(XK_Control_L, false);
    ASSERT_TRUE(idleUntil([&] { return host.displayText(kDryWet) == "50 / 50"; }));
    EXPECT_EQ(test::automationLog().take(), (std::vector<Automation>{{kDryWet, 0.5f}}));
    EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
}

TEST_F(X11Editor, ChoosingCos2InThePopUpListSendsTheWindowValue)
{
    ASSERT_TRUE(host.open(handle(parent)));
    ASSERT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
    pointerTo(test::centre(test::kMenuPlace));
    button(true);
    button(false);
    ASSERT_TRUE(idleUntil([&] { return host.frame()->isPopupOpen(); }));
    const CPopupList* list = host.frame()->getPopupList();
    CPoint listCorner = test::kMenuPlace.bottomLeft();
    // The list is its own window above everything, at the menu's lower-left corner.
    ASSERT_TRUE(idleUntil([&] {
        return screen(onScreen(listCorner), list->width(), list->height()).pixels() == list->image().pixels();
    }));
    // Entry rectangles are relative to the list, so the list's corner is added to get back to
    // frame coordinates.
    CPoint second = test::centre(list->entryRect(1));
    pointerTo(listCorner.offset(second.x, second.y));
    button(true);
    button(false);
    ASSERT_TRUE(idleUntil([&] { return !host.frame()->isPopupOpen(); }));
    std::vector<Automation> sent = test::automationLog().take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].index, kWindow);
    // Compared bit by bit, because the host stores exactly this float. It is about 0.111111112,
    // the value the offscreen test feeds back in to get cos^2.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sent[0].value), 0x3DE38E39u) << sent[0].value;
    EXPECT_EQ(host.menuText(), "cos^2");
    EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
}

TEST_F(X11Editor, AClickOutsideThePopUpListClosesItWithoutAChoice)
{
    ASSERT_TRUE(host.open(handle(parent)));
    pointerTo(test::centre(test::kMenuPlace));
    button(true);
    button(false);
    ASSERT_TRUE(idleUntil([&] { return host.frame()->isPopupOpen(); }));
    pointerTo(CPoint(250, 10));
    button(true);
    button(false);
    ASSERT_TRUE(idleUntil([&] { return !host.frame()->isPopupOpen(); }));
    EXPECT_TRUE(test::automationLog().take().empty());
    EXPECT_EQ(host.menuText(), "triang");
}

TEST_F(X11Editor, HostAutomationOfTheWindowShowsTheEntries)
{
    ASSERT_TRUE(host.open(handle(parent)));
    struct Case {
        float value;
        const char* entry;
    } cases[] = {{0.05f, "triang"}, {0.2f, "cos^2"}, {0.25f, "triang"}, {1.0f, "cos^2"}};
    for (const Case& c : cases) {
        host.setParameter(kWindow, c.value);
        EXPECT_EQ(host.menuText(), c.entry) << c.value;
        EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); })) << c.value;
    }
}

TEST_F(X11Editor, AHostThatDestroysItsWindowFirstDoesNotTakeTheEditorDown)
{
    Window doomed = makeHostWindow();
    ASSERT_TRUE(host.open(handle(doomed)));
    host.idle();
    // The server destroys the editor's child window along with its parent. Requests that name the
    // lost window then raise X errors, and Xlib's default handler for those ends the process.
    XDestroyWindow(display, doomed);
    XSync(display, False);
    // Gives the editor several chances to read the news of the loss before it is asked to draw.
    for (int i = 0; i < 5; ++i)
        host.idle();
    host.setParameter(kCoarse, 0.9f);  // draws into a window that is gone
    host.idle();
    host.close();
    ASSERT_TRUE(host.open(handle(parent)));
    EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
}

// effEditOpen answers 0 with nothing open whenever no window can come of it, and the editor
// opens normally in a real window afterwards.
TEST_F(X11Editor, EditOpenFailsWhenNoWindowCanBeMade)
{
    for (const test::UnopenableParent& c : test::kUnopenableParents) {
        SCOPED_TRACE(c.what);
        {
            // Hides the fixture's display of the same name, and lives for this block alone, so it
            // is gone before the normal open below.
            test::DisplayFor display(c);
            EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, test::parentFor(c, parent)), 0);
        }
        EXPECT_EQ(host.frame(), nullptr);
        EXPECT_FALSE(host.editor()->isOpen());
        // Idle and close must both cope with an editor whose open has just failed.
        host.idle();
        host.close();
        ASSERT_TRUE(host.open(handle(parent)));
        EXPECT_TRUE(idleUntil([&] { return windowShowsFrame(); }));
        host.close();
    }
}

// A VST 2 host says no scale: the editor takes the desktop's, GDK_SCALE first, then the
// display's Xft.dpi resource (96 = 1x), for its rectangle and for the window it opens.
TEST_F(X11Editor, TheDesktopsScaleSizesTheRectangleAndTheWindow)
{
    struct Case {
        const char* resources;  // null: none on the display
        const char* gdkScale;   // null: unset
        int width, height;
    };
    // The size is 312 by 192 times dpi / 96: 144 gives 1.5 and 468 by 288, 120 gives 1.25 and 390
    // by 240. A dpi that is no number counts as 1x. GDK_SCALE wins when it is usable, so "3" beats
    // 192 dpi, but "0" is passed over and the 2x of the resource applies.
    const Case cases[] = {
        {nullptr, nullptr, 312, 192},
        {"Xft.dpi:\t96\n", nullptr, 312, 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", nullptr, 468, 288},
        {"Xft.dpi: 192\n", nullptr, 624, 384},
        {"Xft.dpi:\t120\n", nullptr, 390, 240},
        {"Xft.dpi:\t288\n", nullptr, 936, 576},
        {"Xft.dpi:\tlarge\n", nullptr, 312, 192},
        {"Xft.dpi:\t96\n", "2", 624, 384},
        {"Xft.dpi:\t192\n", "3", 936, 576},
        {"Xft.dpi:\t192\n", "0", 624, 384},
    };
    // The root window property that holds the display's resources as one string.
    const Atom property = XInternAtom(display, "RESOURCE_MANAGER", False);
    // Large enough for the biggest case, 3 × 312 by 3 × 192.
    XResizeWindow(display, parent, 936, 576);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.resources ? c.resources : "no resources") << ", GDK_SCALE "
                                        << (c.gdkScale ? c.gdkScale : "unset"));
        if (c.resources)
            XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources), int(std::strlen(c.resources)));
        else
            XDeleteProperty(display, DefaultRootWindow(display), property);
        // The editor reads through another connection, so the server must have the new property
        // before the editor asks.
        XSync(display, False);
        if (c.gdkScale)
            setenv("GDK_SCALE", c.gdkScale, 1);
        ERect* rect = nullptr;
        ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
        EXPECT_EQ(rect->right - rect->left, c.width);
        EXPECT_EQ(rect->bottom - rect->top, c.height);
        // GDK_SCALE is still set here, so the rectangle and the window are sized under the same
        // conditions. It is unset right after, as cases with a null entry rely on it being absent.
        ASSERT_TRUE(host.open(handle(parent)));
        unsetenv("GDK_SCALE");
        Window root, up, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, parent, &root, &up, &children, &count);
        ASSERT_EQ(count, 1u);
        XWindowAttributes a{};
        XGetWindowAttributes(display, children[0], &a);
        XFree(children);
        EXPECT_EQ(a.width, c.width);
        EXPECT_EQ(a.height, c.height);
        host.close();
    }
    XDeleteProperty(display, DefaultRootWindow(display), property);
}

TEST_F(X11Editor, TwoHundredOpenCloseCyclesWithAParameterThread)
{
    // Already counts the background, which stays loaded while the editor is closed; a strip left
    // behind by one of the 200 cycles would raise the count.
    int bitmaps = CBitmap::liveCount();
    ASSERT_TRUE(test::openAndCloseWhileAutomating(host, handle(parent), 200));
    EXPECT_EQ(CBitmap::liveCount(), bitmaps);
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    EXPECT_EQ(count, 0u);
    if (children)
        XFree(children);
}

}  // namespace
