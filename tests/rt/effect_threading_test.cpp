// The effect's handling of changes: a host on one thread gets exactly the plain arithmetic
// with every change in force from the first frame of the next block; what the host reads
// back is there at once on any thread; suspend clears, resume does nothing; and a block runs
// in a floating-point mode of its own that it gives back afterwards.
#include "engine/denormal_flush.h"
#include "engine_driver.h"
#include "reference_voice_bank.h"
#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using rt::bits;

// Answers the version query with 2400, the VST 2.4 value, and every other opcode with 0, so the
// effect under test gets no further help from its host.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

std::unique_ptr<GrainShiftEffect> newEffect() { return std::make_unique<GrainShiftEffect>(host); }

// Halves go up for negative numbers too: 2.5 gives 3 and -2.5 gives -2, where std::round would
// give -3. Testing the distance from the floor, instead of taking floor(x + 0.5), keeps the
// largest double below 0.5 at 0, since that sum would round to 1.
double roundHalfUp(double x)
{
    const double f = std::floor(x);
    return (x - f >= 0.5) ? std::ceil(x) : f;
}

// The effect as documented, on one thread, over the plain bank: programs, the mapping from
// normalised values, and one bank call per frame.
class PlainEffect {
public:
    PlainEffect()
    {
        // The table has no initialiser, so it must be filled before setProgram reads a row of it.
        // The start values set at the end go through setParameter and so land in program 0 as
        // well; the other programs keep their defaults.
        for (auto& program : programs)
            for (int i = 0; i < kNumParameters; ++i)
                program[i] = kParameters[i].programDefault;
        setProgram(0);
        bank->setSampleRate(44100.0);
        for (int i = 0; i < kNumParameters; ++i)
            setParameter(i, kParameters[i].startValue);
    }
    // Stores the clamped value in the current program and passes its mapped form to the bank
    // straight away. The arithmetic is compared bit for bit with the effect's, so even a
    // rearranged expression that rounds differently would fail the tests.
    void setParameter(int index, float value)
    {
        value = std::clamp(value, 0.0f, 1.0f);  // as the VST 2 effect takes values outside 0 to 1
        programs[current][index] = value;
        const double p = value;
        switch (index) {
        // Gives an even count from 0 to 8: 0.125 becomes 0.5, rounds up to 1 and means 2 voices,
        // while anything below it means none.
        case kNumVoices: bank->setNumVoices(static_cast<std::int32_t>(2.0 * roundHalfUp(p * 4.0))); break;
        case kGrainSize: bank->setGrainSize(p * 299.0 + 1.0); break;
        case kWindow: bank->setWindow(static_cast<std::int32_t>(roundHalfUp(p * 9.0 + 1.0))); break;
        case kCoarse:
            // Floor, not truncation: 0.5 gives 0 semitones, but 0.49 gives -0.48 and so -1. The
            // bank takes a single pitch, so each of the two pitch cases adds in the other's last
            // value.
            coarse = std::floor(p * 48.0 - 24.0);
            bank->setPitch(coarse + fine * 0.01);
            break;
        case kFine:
            fine = p * 200.0 - 100.0;
            bank->setPitch(fine * 0.01 + coarse);
            break;
        case kFeedback: bank->setFeedback(p * 200.0 - 100.0); break;
        case kDryWet: bank->setDryWet(p * 100.0); break;
        case kSpread: bank->setSpread(p); break;
        default: break;
        }
    }
    // The current program must change before the loop, because setParameter writes into the
    // current one. That way each value is stored back where it came from; with the old index the
    // loop would overwrite the program being left.
    void setProgram(int p)
    {
        current = p;
        for (int i = 0; i < kNumParameters; ++i)
            setParameter(i, programs[p][i]);
    }
    void setSampleRate(float rate) { bank->setSampleRate(static_cast<double>(rate)); }
    void suspend() { bank->suspend(); }
    // Frame by frame, in the mode the effect's blocks run in.
    void run(const float* inL, const float* inR, float* outL, float* outR, int frames, bool accumulate)
    {
        // Lives until the function returns, so the bank's arithmetic and the accumulating
        // additions below both run in this mode.
        const ScopedDenormalFlush mode;
        for (int i = 0; i < frames; ++i) {
            float l, r;
            bank->processFrame(&inL[i], &inR[i], &l, &r);
            if (accumulate) {
                outL[i] += l;
                outR[i] += r;
            } else {
                outL[i] = l;
                outR[i] = r;
            }
        }
    }

private:
    std::unique_ptr<ReferenceVoiceBank> bank = std::make_unique<ReferenceVoiceBank>();
    float programs[kNumPrograms][kNumParameters];
    int current = 0;
    double coarse = 0.0;
    double fine = 0.0;
};

// About 5 % of the values lie between -0.5 and 1.5 to exercise the clamp, and 10 % sit at steps of
// the mapping, such as 0.125 and 0.375 for the voice count (0.5 and 1.5 before rounding) or 1/18
// and 3/18 for the window (1.5 and 2.5). The rest are spread evenly over 0 to 1.
float randomValue(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u = unit(rng);
    if (u < 0.05)
        return static_cast<float>(unit(rng) * 2.0 - 0.5);  // taken at the nearer end
    if (u < 0.15) {
        const float thresholds[] = {0.0f, 1.0f, 0.125f, 0.375f, 0.5f, 0.49f, 1.0f / 18, 3.0f / 18};
        return thresholds[static_cast<int>(unit(rng) * 8)];
    }
    return static_cast<float>(unit(rng));
}

TEST(SingleThreadedHost, GetsThePlainResultWithEveryChangeFromTheNextBlocksFirstFrame)
{
    std::mt19937_64 rng(0xfeed01);
    auto fx = newEffect();
    PlainEffect plain;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Empty blocks are included: changes made before one must still be in force in the next block
    // that has frames.
    std::uniform_int_distribution<int> frames(0, 1500);
    AEffect* e = fx->getAeffect();
    for (int block = 0; block < 900; ++block) {
        // Makes up to three changes before a block, each applied to both sides in the same order.
        // Order matters, since a program change replaces the values set before it and a later
        // parameter change edits the new program.
        for (int c = static_cast<int>(unit(rng) * 4); c > 0; --c) {
            const double u = unit(rng);
            if (u < 0.8) {
                const int index = static_cast<int>(rng() % kNumParameters);
                const float value = randomValue(rng);
                e->setParameter(e, index, value);
                plain.setParameter(index, value);
            } else if (u < 0.9) {
                const int program = static_cast<int>(rng() % kNumPrograms);
                e->dispatcher(e, effSetProgram, 0, program, nullptr, 0.0f);
                plain.setProgram(program);
            } else if (u < 0.95) {
                // The 0 Hz entry is not a usable rate; both sides have to treat it alike for the
                // outputs to stay equal.
                const float rates[] = {44100.0f, 48000.0f, 96000.0f, 0.0f};
                const float rate = rates[static_cast<int>(unit(rng) * 4)];
                e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rate);
                plain.setSampleRate(rate);
            } else {
                // Switches off and on again, while the plain side only suspends, so anything the
                // switching on altered would show up as a difference.
                e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
                e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
                plain.suspend();
            }
        }
        const int n = frames(rng);
        const rt::Signal in = rt::randomSignal(rng, static_cast<std::size_t>(n));
        const bool accumulate = unit(rng) < 0.3;
        // Running in place is limited to replacing, where the input may be overwritten. The
        // expected output is always computed from the separate, untouched input.
        const bool inPlace = !accumulate && unit(rng) < 0.3;
        // The fill is what accumulating adds to and what replacing must overwrite completely.
        // Opposite signs left and right make mixed-up channels visible.
        std::vector<float> outL(n, 0.25f), outR(n, -0.25f), expectL(n, 0.25f), expectR(n, -0.25f);
        plain.run(in.l.data(), in.r.data(), expectL.data(), expectR.data(), n, accumulate);
        if (inPlace) {
            outL = in.l;
            outR = in.r;
        }
        float* ins[2] = {inPlace ? outL.data() : const_cast<float*>(in.l.data()),
                         inPlace ? outR.data() : const_cast<float*>(in.r.data())};
        float* outs[2] = {outL.data(), outR.data()};
        if (accumulate)
            e->process(e, ins, outs, n);
        else
            e->processReplacing(e, ins, outs, n);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bits(outL[i]), bits(expectL[i])) << "block " << block << ", frame " << i;
            ASSERT_EQ(bits(outR[i]), bits(expectR[i])) << "block " << block << ", frame " << i;
        }
    }
}

// The two threads take strict turns: the setter makes one change and publishes its number, then
// waits until this thread has compared every value and text. The release stores paired with
// acquire loads order each change before its check, so a stale reading is the effect's doing and
// not the test's.
TEST(ReadBack, IsThereAtOnceOnAnotherThread)
{
    auto fx = newEffect();
    auto twin = newEffect();  // the same changes on this thread, for the expected texts
    std::atomic<int> published{-1};
    std::atomic<bool> checked{true};
    struct Set {
        int index;
        float value;
    };
    std::vector<Set> sets;
    std::mt19937_64 rng(0xfeed02);
    for (int k = 0; k < 400; ++k)
        sets.push_back({static_cast<int>(rng() % kNumParameters), randomValue(rng)});

    std::thread setter([&] {
        for (int k = 0; k < static_cast<int>(sets.size()); ++k) {
            while (!checked.load(std::memory_order_acquire))
                std::this_thread::yield();
            // Cleared before the change is published. Clearing it afterwards could wipe out the
            // checker's answer and leave both threads waiting for good.
            checked.store(false, std::memory_order_relaxed);
            fx->setParameter(sets[k].index, sets[k].value);
            published.store(k, std::memory_order_release);
        }
    });
    for (int k = 0; k < static_cast<int>(sets.size()); ++k) {
        // Waiting for exactly k is enough, as the setter cannot publish k + 1 before this round is
        // marked as checked.
        while (published.load(std::memory_order_acquire) != k)
            std::this_thread::yield();
        twin->setParameter(sets[k].index, sets[k].value);
        for (VstInt32 i = 0; i < kNumParameters; ++i) {
            ASSERT_EQ(bits(fx->getParameter(i)), bits(twin->getParameter(i))) << k << "/" << i;
            char shown[16], expected[16];
            fx->getParameterDisplay(i, shown);
            twin->getParameterDisplay(i, expected);
            ASSERT_STREQ(shown, expected) << k << "/" << i;
        }
        checked.store(true, std::memory_order_release);
    }
    setter.join();
    // Read only after the join, when the setter can no longer be writing to the programs.
    for (int p = 0; p < kNumPrograms; ++p)
        for (int i = 0; i < kNumParameters; ++i)
            EXPECT_EQ(fx->getPrograms()[p].values[i], twin->getPrograms()[p].values[i]);
}

struct Block {
    std::vector<float> l, r;
    explicit Block(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
};

// Takes the input by value, so the effect gets writable pointers while the caller's block stays as
// it was for another run.
Block process(GrainShiftEffect& fx, Block in)
{
    Block out(in.l.size());
    float* ins[2] = {in.l.data(), in.r.data()};
    float* outs[2] = {out.l.data(), out.r.data()};
    fx.processReplacing(ins, outs, static_cast<VstInt32>(in.l.size()));
    return out;
}

// The same seed and length give the same signal, which lets two effects be fed identical input
// from separate calls.
Block noise(std::uint64_t seed, std::size_t n)
{
    std::mt19937_64 rng(seed);
    rt::Signal s = rt::randomSignal(rng, n, false);
    Block b(n);
    b.l = s.l;
    b.r = s.r;
    return b;
}

// Settings with a long memory: 8 voices, 9 semitones up (0.7 maps to 9.6, then floor) and fully
// wet, so that history left behind would reach the output.
void feedbackSettings(GrainShiftEffect& fx)
{
    fx.setParameter(kNumVoices, 1.0f);
    fx.setParameter(kCoarse, 0.7f);
    fx.setParameter(kFeedback, 0.95f);  // 90 %
    fx.setParameter(kDryWet, 1.0f);
}

// The first part fills the history and demands exact zeros from silent input after switching off
// and on. The second gives two effects the same past and suspends both but resumes only one, so
// any difference between them comes from resume.
TEST(SuspendAndResume, SuspendClearsTheHistoryAndResumeTouchesNothing)
{
    auto fx = newEffect();
    feedbackSettings(*fx);
    process(*fx, noise(1, 60000));
    fx->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    fx->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    const Block quiet = process(*fx, Block(100000));
    for (std::size_t i = 0; i < quiet.l.size(); ++i) {
        ASSERT_EQ(bits(quiet.l[i]), 0u) << i;
        ASSERT_EQ(bits(quiet.r[i]), 0u) << i;
    }

    auto resumed = newEffect();
    auto suspendedOnly = newEffect();
    for (GrainShiftEffect* f : {resumed.get(), suspendedOnly.get()}) {
        feedbackSettings(*f);
        process(*f, noise(2, 5000));
        f->suspend();
    }
    resumed->resume();
    const Block a = process(*resumed, noise(3, 20000));
    const Block b = process(*suspendedOnly, noise(3, 20000));
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
}

// No block is processed here, so the bank read through getBank must already show each change. The
// last step changes the rate alone: 300 ms has to grow from 14400 to 57600 samples.
TEST(SampleRate, TheEffectsGrainFollowsTheHostRate)
{
    auto fx = newEffect();
    fx->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(fx->getBank().voice(0).getGrainLength(), 1483);  // 30.9 ms at 48 kHz
    fx->setParameter(kGrainSize, 1.0f);
    EXPECT_EQ(fx->getBank().voice(0).getGrainLength(), 14400);  // 300 ms
    fx->dispatcher(effSetSampleRate, 0, 0, nullptr, 192000.0f);
    EXPECT_EQ(fx->getBank().voice(0).getGrainLength(), 57600);
}

#if defined(VELTRANA_HAS_MXCSR)
TEST(FloatingPointMode, ABlockRunsInItsOwnModeAndGivesTheHostsBack)
{
    // The input, the reference result and the setup of the second effect are all finished before
    // the mode is switched, so only the block itself runs under the host's mode.
    const Block in = noise(4, 4000);
    auto reference = newEffect();
    feedbackSettings(*reference);
    const Block expected = process(*reference, in);

    // A host that rounds toward zero, flushes nothing and has a status flag raised.
    const unsigned hostMode = (0x1f80u | 0x6000u | 0x0001u);
    auto fx = newEffect();
    feedbackSettings(*fx);
    const unsigned before = _mm_getcsr();
    _mm_setcsr(hostMode);
    const Block got = process(*fx, in);
    const unsigned after = _mm_getcsr();
    // Restored before the checks, so that neither they nor later tests on this thread run with the
    // altered rounding.
    _mm_setcsr(before);
    // Covers the status bits too: flags raised by the block's own arithmetic, such as inexact,
    // must not appear in the host's register.
    EXPECT_EQ(after, hostMode);
    EXPECT_EQ(got.l, expected.l);
    EXPECT_EQ(got.r, expected.r);
}

// A single impulse circulates through 327,680 silent frames, over twice the time needed to decay
// to the subnormal range. The ring is then searched for subnormals in the two voices that ran, as
// 0.2 maps to a count of 2.
TEST(FloatingPointMode, AFeedbackTailEndsInZerosNotSubnormals)
{
    auto fx = newEffect();
    fx->setParameter(kNumVoices, 0.2f);
    fx->setParameter(kFeedback, 0.95f);
    fx->setParameter(kGrainSize, 0.0f);  // 1 ms: many round trips per second
    Block impulse(1);
    impulse.l[0] = impulse.r[0] = 1.0f;
    process(*fx, impulse);
    // 0.9 per round trip of about 22 samples reaches the subnormal range after ~150,000 frames.
    for (int i = 0; i < 40; ++i)
        process(*fx, Block(8192));
    const VoiceBank& bank = fx->getBank();
    int subnormals = 0;
    for (int v = 0; v < 2; ++v)
        for (int s = 0; s < ShiftVoice::kTableSize; ++s)
            subnormals += std::fpclassify(bank.voice(v).delayAt(s)) == FP_SUBNORMAL;
    EXPECT_EQ(subnormals, 0);
    // The tail has to reach zero itself; a small normal number left over would pass the count
    // above but fail here.
    EXPECT_EQ(bank.voice(0).getLastOutput(), 0.0);
}
#endif

}  // namespace
