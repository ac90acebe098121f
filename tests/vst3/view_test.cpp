// The editor's view as hosts drive it: created, sized, attached to a host window in a private
// Xvfb, run by the host's run loop (the editor's X connection and a timer, no thread of ours),
// a knob drag reaching the host as begin, perform, end; closed and reopened with the host
// changing parameters meanwhile, in both close orders hosts use, with run loops that hold
// references on their handlers and ones that do not; never a callback after removed.
#include "vst3_fixture.h"

#include "../gui/unopenable_parents.h"
#include "../gui/xvfb_server.h"
#include "effect/parameters.h"
#include "test_run_loop.h"
#include "vst3/grain_shift_view.h"
#include "x11_parent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vst3_test {

// The content scale as a host sends it: the interface a host asks the view for by the IID
// the interface's documentation gives (written here once more); before attached it sets the
// size getSize answers, after it the editor's window, and each new size goes to the frame's
// resizeView.
using ContentScale = vst3::IPlugViewContentScaleSupport;
static_assert(ContentScale::iid == makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F));
static_assert(ContentScale::kSlots == FUnknown::kSlots + 1);

namespace {

class Vst3View : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "no Xvfb";
        parent = std::make_unique<X11Parent>(xvfb.display());
        ASSERT_TRUE(parent->ready());
    }

    IPlugView* createView()
    {
        IPlugView* view = instance->controller()->createView(kEditorViewType);
        EXPECT_NE(view, nullptr);
        return view;
    }

    void attach(IPlugView* view)
    {
        ASSERT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        ASSERT_EQ(view->setFrame(&frame), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent->windowId()), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
    }

    // A change as the host makes it: into the sound through process() (which also tells
    // the host's view), then to the controller.
    void hostChange(ParamID id, double value)
    {
        ParameterChanges changes;
        changes.add(id, 0, value);
        instance->setup(44100.0, 64);
        instance->start();
        std::vector<float> l(64), r(64);
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        instance->process(in, out, 64, &changes);
        instance->stop();
    }

    test::XvfbServer xvfb;
    std::unique_ptr<X11Parent> parent;
    std::unique_ptr<HostedInstance> instance = makeInstance();
    TestFrame frame{GetParam()};
};

TEST_P(Vst3View, KnobDragReachesTheHostAsBeginPerformEnd)
{
    IPlugView* view = createView();
    ViewRect size{};
    ASSERT_EQ(view->getSize(&size), kResultOk);  // before attached, as hosts ask
    EXPECT_EQ(size.right - size.left, 312);
    EXPECT_EQ(size.bottom - size.top, 192);
    EXPECT_EQ(view->canResize(), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    attach(view);
    EXPECT_EQ(parent->childCount(), 1) << "the editor's window is a child of the host's";
    EXPECT_EQ(frame.registrations(), 2u) << "the X connection and a timer";
    frame.run(100);

    instance->handler().events.clear();
    // The Coarse knob, dragged up.
    parent->drag(148, 60, 0, -40, [this] { frame.run(40); });
    frame.run(100);
    EXPECT_GT(frame.descriptorCalls, 0) << "X events came through the run loop's descriptor";

    const auto& events = instance->handler().events;
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (EditEvent{EditEvent::Kind::begin, kCoarse, 0.0}));
    EXPECT_EQ(events.back(), (EditEvent{EditEvent::Kind::end, kCoarse, 0.0}));
    double last = 0.5;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, EditEvent::Kind::perform) << describe(events[i]);
        EXPECT_EQ(events[i].id, static_cast<ParamID>(kCoarse));
        EXPECT_GT(events[i].value, last - 1e-9);
        last = events[i].value;
    }
    EXPECT_GT(last, 0.5);
    EXPECT_EQ(instance->controller()->getParamNormalized(kCoarse), last) << "the host's view has the edit";

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(parent->childCount(), 0);
    EXPECT_EQ(frame.registrations(), 0u);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
}

// The first value a short Coarse drag sends: where the knob stood, plus a little.
double firstDragValue(X11Parent& parent, TestFrame& frame, HostedInstance& instance)
{
    instance.handler().events.clear();
    parent.drag(148, 60, 0, -4, [&frame] { frame.run(30); });
    frame.run(60);
    for (const EditEvent& e : instance.handler().events)
        if (e.kind == EditEvent::Kind::perform)
            return e.value;
    return -1.0;
}

// Ardour closes with removed then setFrame(null), the SDK's editor host and Audacity the
// other way round; the host changes values while the view is open and while it is closed,
// and the knob goes on from where the host left it.
TEST_P(Vst3View, ReopensShowingChangesMadeMeanwhile)
{
    IPlugView* view = createView();
    attach(view);
    frame.run(40);
    hostChange(kCoarse, 0.3);  // while open: through process()
    frame.run(60);
    EXPECT_NEAR(firstDragValue(*parent, frame, *instance), 0.3, 0.05);

    for (bool frameFirst : {false, true}) {
        if (frameFirst) {
            view->setFrame(nullptr);
            EXPECT_EQ(view->removed(), kResultOk);
        } else {
            EXPECT_EQ(view->removed(), kResultOk);
            view->setFrame(nullptr);
        }
        EXPECT_EQ(frame.registrations(), 0u);
        const int timerCalls = frame.timerCalls;
        frame.run(30);
        EXPECT_EQ(frame.timerCalls, timerCalls) << "nothing runs for a closed view";
        EXPECT_EQ(parent->childCount(), 0);

        const double meanwhile = frameFirst ? 0.8 : 0.65;
        if (frameFirst)
            hostChange(kCoarse, meanwhile);  // through process()
        else
            instance->controller()->setParamNormalized(kCoarse, meanwhile);  // through the controller
        attach(view);
        frame.run(60);
        EXPECT_NEAR(firstDragValue(*parent, frame, *instance), meanwhile, 0.05);
    }
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    EXPECT_EQ(frame.registrations(), 0u);
}

TEST_P(Vst3View, ContentScaleFactorSizesTheEditorAndTellsTheFrame)
{
    struct Case {
        float factor;
        int width, height;
        bool resized;  // a new size for the frame
    };
    const Case cases[] = {
        {2.0f, 624, 384, true},  {2.2f, 624, 384, false}, {1.5f, 468, 288, true}, {1.3f, 390, 240, true},
        {3.0f, 936, 576, true},  {9.0f, 936, 576, false}, {1.0f, 312, 192, true}, {1.1f, 312, 192, false},
    };
    IPlugView* view = createView();
    ContentScale* scale = nullptr;
    ASSERT_EQ(view->queryInterface(ContentScale::iid.data(), reinterpret_cast<void**>(&scale)), kResultOk);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->setContentScaleFactor(0.0f), kInvalidArgument);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    for (bool attached : {false, true}) {
        if (attached)
            attach(view);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "factor " << c.factor << (attached ? ", attached" : ""));
            frame.resizes.clear();
            EXPECT_EQ(scale->setContentScaleFactor(c.factor), kResultOk);
            ViewRect size{};
            ASSERT_EQ(view->getSize(&size), kResultOk);
            EXPECT_EQ(size.right - size.left, c.width);
            EXPECT_EQ(size.bottom - size.top, c.height);
            ASSERT_EQ(frame.resizes.size(), c.resized ? 1u : 0u);
            if (c.resized) {
                EXPECT_EQ(frame.resizes[0].right - frame.resizes[0].left, c.width);
                EXPECT_EQ(frame.resizes[0].bottom - frame.resizes[0].top, c.height);
            }
            if (attached) {
                int width = 0, height = 0;
                ASSERT_TRUE(parent->childSize(width, height));
                EXPECT_EQ(width, c.width);
                EXPECT_EQ(height, c.height);
                EXPECT_EQ(frame.registrations(), 2u) << "the new X connection and the timer";
            }
        }
    }
    // Rebuilt at 2x, the editor still takes a drag through the run loop, at its new places.
    scale->setContentScaleFactor(2.0f);
    parent->resize(624, 384);
    frame.run(60);
    instance->handler().events.clear();
    parent->drag(296, 120, 0, -80, [this] { frame.run(40); });
    frame.run(100);
    EXPECT_NEAR(instance->controller()->getParamNormalized(kCoarse), 0.7, 0.02)
        << "80 pixels at 2x are 40 at 1x: a fifth of the knob's travel";
    scale->release();
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
}

// attached answers a failure, with nothing left behind, when no window can be made; the view
// then attaches normally.
TEST_P(Vst3View, AttachedFailsWhereNoWindowCanBeMade)
{
    IPlugView* view = createView();
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    for (const test::UnopenableParent& c : test::kUnopenableParents) {
        SCOPED_TRACE(c.what);
        {
            test::DisplayFor display(c);
            EXPECT_NE(view->attached(test::parentFor(c, parent->windowId()), kPlatformTypeX11EmbedWindowID),
                      kResultOk);
        }
        EXPECT_EQ(parent->childCount(), 0);
        EXPECT_EQ(frame.registrations(), 0u);
        EXPECT_EQ(view->removed(), kResultOk);
        attach(view);
        EXPECT_EQ(parent->childCount(), 1);
        EXPECT_EQ(view->removed(), kResultOk);
    }
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
}

TEST_P(Vst3View, ViewsMadeAndDroppedWithoutAttachingLeaveNothing)
{
    for (int i = 0; i < 3; ++i) {
        IPlugView* view = instance->controller()->createView(nullptr);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(view->release(), 0u);
    }
    EXPECT_EQ(instance->controller()->createView("not an editor"), nullptr);
    EXPECT_EQ(frame.registrations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(RunLoops, Vst3View, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HoldingHandlers" : "NotHoldingHandlers"; });

}  // namespace
}  // namespace vst3_test
