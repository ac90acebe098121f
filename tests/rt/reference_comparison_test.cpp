// The engine's fast form against the plain reference, bit for bit, over long random runs:
// random settings between blocks of random length, every window type, both pitch modes,
// feedback, grain resets, rate changes, suspends and eight voices, through both versions of
// the block loop, frame by frame and in blocks, replacing and adding, in place and not.
#include "engine/voice_bank.h"
#include "engine_driver.h"
#include "reference_voice_bank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <string>

// Names the kernel in the failure messages of parameterised tests.
void PrintTo(VoiceBank::Kernel k, std::ostream* os) { *os << (k == VoiceBank::Kernel::avx2 ? "avx2" : "baseline"); }

namespace {

using rt::bits;

template <typename Same>
std::int32_t firstDifference(Same same, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i)
        if (!same(i))
            return i;
    return -1;
}

std::string kernelName(VoiceBank::Kernel k) { return k == VoiceBank::Kernel::avx2 ? "avx2" : "baseline"; }

void expectSameVoices(const VoiceBank& fast, const ReferenceVoiceBank& plain, const std::string& where)
{
    ASSERT_EQ(fast.getNumVoices(), plain.getNumVoices()) << where;
    ASSERT_EQ(bits(fast.getPitch()), bits(plain.getPitch())) << where;
    ASSERT_EQ(bits(fast.getWet()), bits(plain.getWet())) << where;
    ASSERT_EQ(bits(fast.getDry()), bits(plain.getDry())) << where;
    ASSERT_EQ(bits(fast.getSpread()), bits(plain.getSpread())) << where;
    for (std::int32_t v = 0; v < VoiceBank::kMaxVoices; ++v) {
        const ShiftVoice& a = fast.voice(v);
        const ReferenceShiftVoice& b = plain.voice(v);
        ASSERT_EQ(a.getGrainLength(), b.getGrainLength()) << where << " voice " << v;
        ASSERT_EQ(a.getWindowType(), b.getWindowType()) << where << " voice " << v;
        ASSERT_EQ(a.getWriteIndex(), b.getWriteIndex()) << where << " voice " << v;
        ASSERT_EQ(bits(a.getHeadA()), bits(b.getHeadA())) << where << " voice " << v;
        ASSERT_EQ(bits(a.getHeadB()), bits(b.getHeadB())) << where << " voice " << v;
        ASSERT_EQ(bits(a.getRatio()), bits(b.getRatio())) << where << " voice " << v;
        ASSERT_EQ(a.isPitchUp(), b.isPitchUp()) << where << " voice " << v;
        ASSERT_EQ(bits(a.getFeedbackGain()), bits(b.getFeedbackGain())) << where << " voice " << v;
        ASSERT_EQ(bits(a.getLastOutput()), bits(b.getLastOutput())) << where << " voice " << v;
        ASSERT_EQ(firstDifference([&](std::int32_t i) { return bits(a.windowAt(i)) == bits(b.windowAt(i)); },
                                  ShiftVoice::kTableSize + 1),
                  -1)
            << where << " voice " << v << ": window entry";
        ASSERT_EQ(firstDifference([&](std::int32_t i) { return bits(a.delayAt(i)) == bits(b.delayAt(i)); },
                                  ShiftVoice::kTableSize),
                  -1)
            << where << " voice " << v << ": delay-line slot";
    }
}

struct RunPlan {
    const char* name;
    std::uint64_t seed;
    int blocks;
    int longestBlock;
    rt::ChangeMix mix;
    int changesPerBlock;
};

// Both banks get the same changes and the same audio; the fast one takes blocks in all the
// ways the effect can hand them over.
void compareRun(const RunPlan& plan, VoiceBank::Kernel kernel)
{
    std::mt19937_64 rng(plan.seed);
    auto fast = std::make_unique<VoiceBank>();
    auto plain = std::make_unique<ReferenceVoiceBank>();
    fast->selectKernel(kernel);
    // Eight voices that all take every setting, as after a program change.
    const rt::Change start[] = {{rt::Change::numVoices, 8}, {rt::Change::grainSize, 30.9}, {rt::Change::window, 1},
                                {rt::Change::pitch, 7.0},   {rt::Change::feedback, 40.0}, {rt::Change::dryWet, 80.0},
                                {rt::Change::spread, 0.8}};
    for (const rt::Change& c : start) {
        rt::apply(*fast, c);
        rt::apply(*plain, c);
    }
    std::uniform_int_distribution<int> length(1, plan.longestBlock);
    std::uniform_int_distribution<int> changes(0, plan.changesPerBlock);
    std::uniform_int_distribution<int> way(0, 5);
    std::uniform_real_distribution<float> prefill(-1.0f, 1.0f);
    std::int64_t frame = 0;
    for (int block = 0; block < plan.blocks; ++block) {
        for (int c = changes(rng); c > 0; --c) {
            const rt::Change change = rt::randomChange(rng, plan.mix);
            rt::apply(*fast, change);
            rt::apply(*plain, change);
        }
        const int n = length(rng);
        const rt::Signal in = rt::randomSignal(rng, static_cast<std::size_t>(n));
        std::vector<float> expectL(n), expectR(n);
        for (int i = 0; i < n; ++i)
            plain->processFrame(&in.l[i], &in.r[i], &expectL[i], &expectR[i]);

        const int how = way(rng);
        std::vector<float> outL(n), outR(n);
        if (how == 0) {
            for (int i = 0; i < n; ++i)
                fast->processFrame(&in.l[i], &in.r[i], &outL[i], &outR[i]);
        } else if (how == 1) {  // in place
            outL = in.l;
            outR = in.r;
            fast->processBlock(outL.data(), outR.data(), outL.data(), outR.data(), n, VoiceBank::Output::replace);
        } else if (how == 2) {  // adding to what the host left in the outputs
            for (int i = 0; i < n; ++i) {
                outL[i] = prefill(rng);
                outR[i] = prefill(rng);
                expectL[i] = outL[i] + expectL[i];
                expectR[i] = outR[i] + expectR[i];
            }
            fast->processBlock(in.l.data(), in.r.data(), outL.data(), outR.data(), n, VoiceBank::Output::add);
        } else {
            fast->processBlock(in.l.data(), in.r.data(), outL.data(), outR.data(), n, VoiceBank::Output::replace);
        }
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(bits(outL[i]), bits(expectL[i]))
                << plan.name << " " << kernelName(kernel) << ": left, block " << block << ", frame " << frame + i;
            ASSERT_EQ(bits(outR[i]), bits(expectR[i]))
                << plan.name << " " << kernelName(kernel) << ": right, block " << block << ", frame " << frame + i;
        }
        frame += n;
    }
    expectSameVoices(*fast, *plain, std::string(plan.name) + " " + kernelName(kernel) + " at the end");
}

class AgainstReference : public ::testing::TestWithParam<VoiceBank::Kernel> {
protected:
    void SetUp() override
    {
        if (GetParam() == VoiceBank::Kernel::avx2 && !VoiceBank::wideKernelAvailable())
            GTEST_SKIP() << "this processor has no AVX2";
    }
};

TEST_P(AgainstReference, RandomRunsGiveTheSameBits)
{
    const RunPlan plans[] = {
        // Many changes, short blocks: every setter, resets and suspends among them.
        {"busy", 0x5eed0001, 1500, 700, {}, 3},
        // Long stretches between few changes, so that grains run many cycles.
        {"steady", 0x5eed0002, 120, 12000, {}, 1},
        // No resets for well over one ring, so the write index and the heads wrap at its end.
        {"wrapping", 0x5eed0003, 90, 9000, {false, false}, 2},
    };
    for (const RunPlan& plan : plans) {
        compareRun(plan, GetParam());
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, AgainstReference,
                         ::testing::Values(VoiceBank::Kernel::baseline, VoiceBank::Kernel::avx2),
                         [](const auto& info) { return kernelName(info.param); });

// A voice on its own goes through the same rules one tick at a time.
TEST(AgainstReference, SingleVoiceTicksGiveTheSameBits)
{
    std::mt19937_64 rng(0x5eed0004);
    auto fast = std::make_unique<ShiftVoice>();
    auto plain = std::make_unique<ReferenceShiftVoice>();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int step = 0; step < 400; ++step) {
        const double u = unit(rng);
        if (u < 0.2) {
            const double ms = unit(rng) < 0.05 ? 6000.0 : 1.0 + 299.0 * unit(rng);
            fast->setGrainSize(ms);
            plain->setGrainSize(ms);
        } else if (u < 0.35) {
            const int type = static_cast<int>(unit(rng) * 4) - 1;
            fast->setWindow(type);
            plain->setWindow(type);
        } else if (u < 0.7) {
            const double semitones = -30.0 + 60.0 * unit(rng);
            fast->setPitch(semitones);
            plain->setPitch(semitones);
        } else if (u < 0.85) {
            const double percent = -100.0 + 200.0 * unit(rng);
            fast->setFeedback(percent);
            plain->setFeedback(percent);
        } else if (u < 0.9) {
            const double hz = unit(rng) < 0.5 ? 48000.0 : 44100.0;
            fast->setSampleRate(hz);
            plain->setSampleRate(hz);
        } else if (u < 0.92) {
            fast->clear();
            plain->clear();
        }
        const int n = static_cast<int>(unit(rng) * 3000);
        for (int i = 0; i < n; ++i) {
            const double x = noise(rng);
            ASSERT_EQ(bits(fast->tick(x)), bits(plain->tick(x))) << "step " << step << ", tick " << i;
        }
        ASSERT_EQ(bits(fast->getHeadA()), bits(plain->getHeadA()));
        ASSERT_EQ(bits(fast->getHeadB()), bits(plain->getHeadB()));
        ASSERT_EQ(fast->getWriteIndex(), plain->getWriteIndex());
    }
}

}  // namespace
