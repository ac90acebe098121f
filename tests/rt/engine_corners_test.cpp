// The corners the engine settles for itself: grain sizes at the host's sample rate, the
// history cleared on suspend, a pitch-up head caught when it passes the write position while
// wrapping at the end of the ring, the largest grain, tables rebuilt over the changed
// entries only, and settings handed to the audio side at the next block.
#include "engine/voice_bank.h"
#include "engine/window_table.h"
#include "engine_driver.h"
#include "reference_voice_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using rt::bits;

constexpr double kRing = ShiftVoice::kRingSlots;

std::vector<float> impulseResponseLeft(VoiceBank& bank, int frames)
{
    std::vector<float> out(frames);
    for (int i = 0; i < frames; ++i) {
        const float in = i == 0 ? 1.0f : 0.0f;
        const float silence = 0.0f;
        float right;
        bank.processFrame(&in, &silence, &out[i], &right);
    }
    return out;
}

// ---- Sample rate ----

TEST(SampleRate, GrainsLastTheirMillisecondsAtEveryRate)
{
    const struct {
        double hz;
        double ms;
        int samples;
    } cases[] = {{44100, 30, 1323}, {48000, 30, 1440}, {96000, 30, 2880}, {192000, 30, 5760},
                 {192000, 300, 57600}, {192000, 6000, 262143}, {22050, 1, 22}};
    for (const auto& c : cases) {
        auto bank = std::make_unique<VoiceBank>();
        bank->setNumVoices(8);
        bank->setSampleRate(c.hz);
        bank->setGrainSize(c.ms);
        EXPECT_EQ(bank->getSampleRate(), c.hz);
        for (int v = 0; v < 8; ++v)
            EXPECT_EQ(bank->voice(v).getGrainLength(), c.samples) << c.hz << " Hz, " << c.ms << " ms, voice " << v;
    }
}

TEST(SampleRate, AUnityVoiceDelaysByHalfAGrainInMilliseconds)
{
    for (double hz : {44100.0, 48000.0, 96000.0, 192000.0}) {
        auto bank = std::make_unique<VoiceBank>();
        bank->setSampleRate(hz);
        bank->setNumVoices(2);
        bank->setGrainSize(20.0);
        bank->setDryWet(100.0);
        bank->setSpread(1.0);
        const int g = bank->voice(0).getGrainLength();
        ASSERT_EQ(g % 2, 0);
        const std::vector<float> out = impulseResponseLeft(*bank, g + 10);
        for (int i = 0; i < g + 10; ++i)
            ASSERT_EQ(out[i], i == g / 2 ? 1.0f : 0.0f) << hz << " Hz, frame " << i;
        EXPECT_NEAR(g / 2 / hz, 0.010, 1.0 / hz) << hz;
    }
}

TEST(SampleRate, AChangeConvertsEveryVoicesLastGrainSizeAndResetsIt)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->setNumVoices(8);
    bank->setGrainSize(100.0);
    bank->setNumVoices(2);
    bank->setGrainSize(10.0);
    const float x = 0.5f;
    float l, r;
    for (int i = 0; i < 3000; ++i)
        bank->processFrame(&x, &x, &l, &r);
    bank->setSampleRate(96000.0);
    // The running pair had 10 ms last, the stopped voices 100 ms: each keeps its own length in
    // milliseconds, so a voice that starts again has grains of the set length too.
    const int expected[] = {960, 960, 9600, 9600, 9600, 9600, 9600, 9600};
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(bank->voice(v).getGrainLength(), expected[v]) << v;
        EXPECT_EQ(bank->voice(v).getWriteIndex(), expected[v]) << v;
        EXPECT_EQ(bank->voice(v).getHeadB(), 0.0) << v;
    }
}

TEST(SampleRate, TheSameRateOrOneThatIsNoRateChangesNothing)
{
    const rt::Signal in = [] {
        std::mt19937_64 rng(7);
        return rt::randomSignal(rng, 4000, false);
    }();
    auto plain = std::make_unique<VoiceBank>();
    auto told = std::make_unique<VoiceBank>();
    for (VoiceBank* b : {plain.get(), told.get()}) {
        b->setNumVoices(4);
        b->setPitch(5.0);
        b->setDryWet(100.0);
        b->setSpread(1.0);
    }
    std::vector<float> a(4000), b(4000), scratch(4000);
    plain->processBlock(in.l.data(), in.r.data(), a.data(), scratch.data(), 2000, VoiceBank::Output::replace);
    told->processBlock(in.l.data(), in.r.data(), b.data(), scratch.data(), 2000, VoiceBank::Output::replace);
    for (double hz : {44100.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()})
        told->setSampleRate(hz);
    EXPECT_EQ(told->getSampleRate(), 44100.0);
    plain->processBlock(in.l.data() + 2000, in.r.data() + 2000, a.data() + 2000, scratch.data(), 2000,
                        VoiceBank::Output::replace);
    told->processBlock(in.l.data() + 2000, in.r.data() + 2000, b.data() + 2000, scratch.data(), 2000,
                       VoiceBank::Output::replace);
    EXPECT_EQ(a, b);
}

// ---- Suspend ----

struct TailBank {
    std::unique_ptr<VoiceBank> bank = std::make_unique<VoiceBank>();
    TailBank()
    {
        bank->setNumVoices(8);
        bank->setGrainSize(40.0);
        bank->setWindow(2);
        bank->setPitch(7.0);
        bank->setFeedback(90.0);
        bank->setDryWet(100.0);
        bank->setSpread(0.7);
    }
};

TEST(Suspend, NothingOfTheOldAudioOrFeedbackComesBack)
{
    TailBank t;
    std::mt19937_64 rng(11);
    const rt::Signal loud = rt::randomSignal(rng, 300000, false);  // more than a ring: every slot written
    std::vector<float> l(loud.l.size()), r(loud.l.size());
    t.bank->processBlock(loud.l.data(), loud.r.data(), l.data(), r.data(), static_cast<int>(loud.l.size()),
                         VoiceBank::Output::replace);
    t.bank->suspend();
    const std::vector<float> silence(300000, 0.0f);
    t.bank->processBlock(silence.data(), silence.data(), l.data(), r.data(), 300000, VoiceBank::Output::replace);
    for (int i = 0; i < 300000; ++i) {
        ASSERT_EQ(bits(l[i]), 0u) << i;
        ASSERT_EQ(bits(r[i]), 0u) << i;
    }
}

TEST(Suspend, ABankThatRanEqualsOneThatNeverDidAndClearsStoppedVoicesToo)
{
    TailBank ran;
    TailBank fresh;
    std::mt19937_64 rng(12);
    const rt::Signal first = rt::randomSignal(rng, 50000, false);
    std::vector<float> l(50000), r(50000);
    ran.bank->processBlock(first.l.data(), first.r.data(), l.data(), r.data(), 50000, VoiceBank::Output::replace);
    for (TailBank* t : {&ran, &fresh}) {
        t->bank->setNumVoices(2);
        t->bank->suspend();
        t->bank->setNumVoices(8);
    }
    for (int v = 0; v < 8; ++v) {
        EXPECT_EQ(ran.bank->voice(v).getLastOutput(), 0.0) << v;
        EXPECT_EQ(ran.bank->voice(v).getWriteIndex(), ran.bank->voice(v).getGrainLength()) << v;
    }
    const rt::Signal second = rt::randomSignal(rng, 20000, false);
    std::vector<float> l2(20000), r2(20000);
    ran.bank->processBlock(second.l.data(), second.r.data(), l.data(), r.data(), 20000, VoiceBank::Output::replace);
    fresh.bank->processBlock(second.l.data(), second.r.data(), l2.data(), r2.data(), 20000,
                             VoiceBank::Output::replace);
    l.resize(20000);
    r.resize(20000);
    EXPECT_EQ(l, l2);
    EXPECT_EQ(r, r2);
}

// ---- Pitch-up crossing at the end of the ring ----

// Before a tick, from the outside: the head will wrap at the end of the ring in this tick,
// the write index will not, and the head steps past the slot written in it.
bool crossesWhileWrapping(double head, std::int32_t writeIndex, double ratio)
{
    return head >= kRing && writeIndex < ShiftVoice::kRingSlots && head - ratio < writeIndex;
}

TEST(Crossing, AHeadPassingTheWritePositionWhileWrappingIsSetBack)
{
    int crossings = 0;
    for (double semitones : {12.0, 19.0, 24.0, 25.0}) {
        for (int tenths = 10; tenths <= 30; ++tenths) {
            auto voice = std::make_unique<ShiftVoice>();
            auto plain = std::make_unique<ReferenceShiftVoice>();
            voice->setGrainSize(tenths * 0.1);
            plain->setGrainSize(tenths * 0.1);
            voice->setPitch(semitones);
            plain->setPitch(semitones);
            const int g = voice->getGrainLength();
            const double r = voice->getRatio();
            // Constant input: the two heads' windows add up to nearly 1.0, and a head running
            // silent around the ring would leave the other one alone.
            const int ticks = ShiftVoice::kRingSlots - g + 20 * g;
            for (int t = 0; t < ticks; ++t) {
                crossings += crossesWhileWrapping(voice->getHeadA(), voice->getWriteIndex(), r);
                crossings += crossesWhileWrapping(voice->getHeadB(), voice->getWriteIndex(), r);
                const double out = voice->tick(1.0);
                ASSERT_EQ(bits(out), bits(plain->tick(1.0))) << semitones << " st, G " << g << ", tick " << t;
                if (t > 3 * g) {
                    ASSERT_GT(out, 0.75) << semitones << " st, G " << g << ", tick " << t;
                }
            }
        }
    }
    EXPECT_GT(crossings, 0) << "no run passed the write position while wrapping";
}

// ---- The largest grain ----

TEST(LargestGrain, PositionsStayInsideTheRingAndAgreeWithTheReference)
{
    for (int type : {1, 2}) {
        for (double semitones : {-25.0, -12.0, -0.3, 0.0, 0.3, 7.0, 12.0, 25.0}) {
            auto voice = std::make_unique<ShiftVoice>();
            auto plain = std::make_unique<ReferenceShiftVoice>();
            voice->setWindow(type);
            plain->setWindow(type);
            voice->setGrainSize(6000.0);
            plain->setGrainSize(6000.0);
            ASSERT_EQ(voice->getGrainLength(), ShiftVoice::kMaxGrain);
            voice->setPitch(semitones);
            plain->setPitch(semitones);
            const double r = voice->getRatio();
            for (int t = 0; t < 2 * ShiftVoice::kRingSlots + 1000; ++t) {
                const double x = ((t * 37) % 101) * 0.01 - 0.5;
                const double out = voice->tick(x);
                ASSERT_EQ(bits(out), bits(plain->tick(x))) << type << "/" << semitones << " at " << t;
                ASSERT_TRUE(std::isfinite(out));
                // Stored after the step, so at most one step beyond the ring.
                ASSERT_GE(voice->getHeadA(), 0.0) << type << "/" << semitones << " at " << t;
                ASSERT_LT(voice->getHeadA(), kRing + r);
                ASSERT_GE(voice->getHeadB(), 0.0) << type << "/" << semitones << " at " << t;
                ASSERT_LT(voice->getHeadB(), kRing + r);
            }
        }
    }
}

// ---- Window tables ----

TEST(WindowTable, RebuildingOverTheChangedEntriesEqualsBuildingAfresh)
{
    const struct {
        int length;
        WindowShape shape;
    } steps[] = {{882, WindowShape::triangle},      {13230, WindowShape::squaredCosine}, {44, WindowShape::squaredCosine},
                 {45, WindowShape::triangle},       {262143, WindowShape::triangle},     {1, WindowShape::triangle},
                 {262143, WindowShape::squaredCosine}, {1362, WindowShape::triangle},    {1361, WindowShape::triangle}};
    auto reused = std::make_unique<WindowTable>();
    for (const auto& s : steps) {
        reused->build(s.length, s.shape);
        auto fresh = std::make_unique<WindowTable>();
        fresh->build(s.length, s.shape);
        ASSERT_TRUE(reused->holds(s.length, s.shape));
        for (int i = 0; i < WindowTable::kEntries; ++i)
            ASSERT_EQ(bits(reused->entries()[i]), bits(fresh->entries()[i])) << s.length << " entry " << i;
    }
}

// The same steps with each window filled in later, in pieces in a random order, some left
// unfinished when the next window is given: once complete, a table holds what a fresh build
// of its last window holds, and the pieces filled in hold it before then.
TEST(WindowTable, FillingInPiecesEqualsBuildingAfresh)
{
    const struct {
        int length;
        WindowShape shape;
        bool finished;
    } steps[] = {{882, WindowShape::triangle, true},         {13230, WindowShape::squaredCosine, false},
                 {44, WindowShape::squaredCosine, true},     {262143, WindowShape::triangle, false},
                 {45, WindowShape::triangle, true},          {57600, WindowShape::squaredCosine, false},
                 {1361, WindowShape::triangle, true},        {262143, WindowShape::squaredCosine, true},
                 {1362, WindowShape::triangle, true}};
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> at(0, WindowTable::kEntries - 1);
    std::uniform_int_distribution<int> width(1, 3000);
    auto filled = std::make_unique<WindowTable>();
    for (const auto& s : steps) {
        filled->prepare(s.length, s.shape);
        auto fresh = std::make_unique<WindowTable>();
        fresh->build(s.length, s.shape);
        for (int piece = 0; piece < 40; ++piece) {
            const int from = at(rng);
            const int to = from + width(rng);
            filled->fill(from, to);
            for (int i = from; i < std::min(to, WindowTable::kEntries); ++i)
                ASSERT_EQ(bits(filled->entries()[i]), bits(fresh->entries()[i])) << s.length << " entry " << i;
            filled->fillSome(width(rng));
        }
        if (!s.finished)
            continue;
        while (!filled->complete())
            filled->fillSome(5000);
        for (int i = 0; i < WindowTable::kEntries; ++i)
            ASSERT_EQ(bits(filled->entries()[i]), bits(fresh->entries()[i])) << s.length << " entry " << i;
    }
}

// A long window given while eight voices run, then short blocks: the window is filled in
// over many of them while the heads move through it (fast and slow, up and down, each voice
// at its own share of the transposition), and every output matches the reference, which
// builds the whole window at once. Nothing reads the voices in between, which would fill it.
TEST(WindowTable, AWindowFilledInOverTheNextBlocksSoundsAsOneBuiltAtOnce)
{
    const struct {
        double semitones;
        int window;
        bool grainChange;  // otherwise only the window changes, at positions the heads reached
        int frames;        // per block
    } cases[] = {{7.0, 2, true, 16}, {-7.0, 2, true, 16}, {25.0, 1, true, 64}, {-25.0, 2, false, 64},
                 {0.3, 2, false, 1}, {-0.3, 1, true, 300}, {12.0, 2, false, 7}};
    for (const auto& c : cases) {
        auto fast = std::make_unique<VoiceBank>();
        auto plain = std::make_unique<ReferenceVoiceBank>();
        std::mt19937_64 rng(11);
        const double otherWindow = 3.0 - c.window;
        const rt::Change settings[] = {{rt::Change::sampleRate, 192000.0}, {rt::Change::numVoices, 8},
                                       {rt::Change::grainSize, 250.0},      {rt::Change::window, otherWindow},
                                       {rt::Change::pitch, c.semitones},    {rt::Change::feedback, 30.0},
                                       {rt::Change::dryWet, 100.0},         {rt::Change::spread, 0.9}};
        for (const rt::Change& s : settings) {
            rt::apply(*fast, s);
            rt::apply(*plain, s);
        }
        for (int round = 0; round < 3; ++round) {
            const double window = round % 2 == 0 ? c.window : otherWindow;
            const rt::Change change = c.grainChange ? rt::Change{rt::Change::grainSize, 300.0 - 7.0 * round}
                                                    : rt::Change{rt::Change::window, window};
            rt::apply(*fast, change);
            rt::apply(*plain, change);
            for (int block = 0; block < 40000 / c.frames; ++block) {
                const rt::Signal in = rt::randomSignal(rng, static_cast<std::size_t>(c.frames), false);
                std::vector<float> outL(c.frames), outR(c.frames), expectL(c.frames), expectR(c.frames);
                for (int i = 0; i < c.frames; ++i)
                    plain->processFrame(&in.l[i], &in.r[i], &expectL[i], &expectR[i]);
                fast->processBlock(in.l.data(), in.r.data(), outL.data(), outR.data(), c.frames,
                                   VoiceBank::Output::replace);
                for (int i = 0; i < c.frames; ++i) {
                    ASSERT_EQ(bits(outL[i]), bits(expectL[i])) << c.semitones << " st, round " << round << ", block "
                                                               << block;
                    ASSERT_EQ(bits(outR[i]), bits(expectR[i])) << c.semitones << " st, round " << round << ", block "
                                                               << block;
                }
            }
        }
    }
}

TEST(WindowTable, VoicesWithTheSameGrainAndShapeShareOneTable)
{
    auto bank = std::make_unique<VoiceBank>();
    bank->setNumVoices(8);
    bank->setGrainSize(120.0);
    bank->setWindow(2);
    for (int v = 1; v < 8; ++v)
        EXPECT_EQ(bank->voice(v).windowEntries(), bank->voice(0).windowEntries()) << v;
    bank->setNumVoices(4);
    bank->setWindow(1);
    EXPECT_EQ(bank->voice(1).windowEntries(), bank->voice(0).windowEntries());
    EXPECT_NE(bank->voice(4).windowEntries(), bank->voice(0).windowEntries());
    EXPECT_EQ(bank->voice(4).windowAt(1), bank->voice(5).windowAt(1));
}

// ---- Handing settings to the audio side ----

TEST(Delivery, SettingsReachTheVoicesAtTheNextBlockAndCompose)
{
    std::mt19937_64 rng(21);
    auto now = std::make_unique<VoiceBank>(VoiceBank::Delivery::immediate);
    auto later = std::make_unique<VoiceBank>(VoiceBank::Delivery::nextBlock);
    later->setNumVoices(8);
    later->setGrainSize(200.0);
    EXPECT_EQ(later->getNumVoices(), 2) << "taken over before a block";
    EXPECT_EQ(later->voice(0).getGrainLength(), 882);
    now->setNumVoices(8);
    now->setGrainSize(200.0);
    // Thousands of changes with no audio running: none waits, and the next block has them all,
    // in the order made.
    for (int i = 0; i < 5000; ++i) {
        const rt::Change c = rt::randomChange(rng);
        rt::apply(*now, c);
        rt::apply(*later, c);
    }
    for (int block = 0; block < 40; ++block) {
        const rt::Change c = rt::randomChange(rng);
        rt::apply(*now, c);
        rt::apply(*later, c);
        const rt::Signal in = rt::randomSignal(rng, 500, false);
        std::vector<float> al(500), ar(500), bl(500), br(500);
        now->processBlock(in.l.data(), in.r.data(), al.data(), ar.data(), 500, VoiceBank::Output::replace);
        later->processBlock(in.l.data(), in.r.data(), bl.data(), br.data(), 500, VoiceBank::Output::replace);
        for (int i = 0; i < 500; ++i) {
            ASSERT_EQ(bits(al[i]), bits(bl[i])) << block << "/" << i;
            ASSERT_EQ(bits(ar[i]), bits(br[i])) << block << "/" << i;
        }
    }
}

}  // namespace
