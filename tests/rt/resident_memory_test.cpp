// Resident memory follows use: instances, the core every format is built on and banks just
// made leave their delay lines and window tables untouched, and running voices make resident
// what they write and little else. Read from the process's resident size around several
// instances, against bounds far from both the figures expected (tens of kilobytes per fresh
// instance) and those of storage touched in full (34 MiB each), so that a busy machine cannot
// tip them. Also: storage the system refuses leaves a bank that runs no voice, a core that is
// not valid and an entry that refuses the instance. Sanitizer runtimes keep shadow memory
// beside everything touched and need address space of their own, so there these tests are
// skipped.
#include "engine/voice_bank.h"
#include "vst2/grain_shift_effect.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTRANA_MEASURES_MEMORY 0
#else
#define VELTRANA_MEASURES_MEMORY 1
#endif

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kInstances = 8;

// Fields of /proc/self/statm in bytes: 0 the address space, 1 the resident size.
double statm(int field)
{
    long values[2] = {};
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &values[0], &values[1]) != 2)
            values[0] = values[1] = 0;
        std::fclose(f);
    }
    return static_cast<double>(values[field]) * static_cast<double>(sysconf(_SC_PAGESIZE));
}
double residentBytes() { return statm(1); }

VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class ResidentMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!VELTRANA_MEASURES_MEMORY)
            GTEST_SKIP() << "the sanitizer's shadow memory is resident too";
    }
    void TearDown() override
    {
        for (AEffect* e : effects)
            e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }

    // Growth of the resident size per instance while `count` instances are made through the
    // entry, each set up by `prepare`.
    template <typename Prepare>
    double growthPerInstance(Prepare prepare)
    {
        const double before = residentBytes();
        for (int i = 0; i < kInstances; ++i) {
            AEffect* e = createGrainShiftEffect(host);
            if (!e)
                return -1.0;
            effects.push_back(e);
            prepare(e);
        }
        return (residentBytes() - before) / kInstances;
    }

    // Runs every instance for `seconds` at 44.1 kHz in blocks of 256.
    void play(double seconds)
    {
        constexpr int kBlock = 256;
        std::vector<float> in(kBlock), outL(kBlock), outR(kBlock);
        for (int i = 0; i < kBlock; ++i)
            in[i] = static_cast<float>((i * 37 % 101) * 0.01 - 0.5);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        for (AEffect* e : effects)
            for (int b = 0; b < static_cast<int>(seconds * 44100.0) / kBlock; ++b)
                e->processReplacing(e, ins, outs, kBlock);
    }

    std::vector<AEffect*> effects;
};

TEST_F(ResidentMemory, FreshInstancesLeaveTheirEngineUntouched)
{
    const double growth = growthPerInstance([](AEffect*) {});
    ASSERT_GE(growth, 0.0) << "an instance was refused";
    EXPECT_LT(growth, 4.0 * kMiB) << "of the 34 MiB each engine holds";
}

// What every plug-in format is built on.
TEST_F(ResidentMemory, FreshCoresLeaveTheirEngineUntouched)
{
    const double before = residentBytes();
    std::unique_ptr<GrainShiftCore> cores[kInstances];
    for (auto& c : cores) {
        c = std::make_unique<GrainShiftCore>();
        ASSERT_TRUE(c->valid());
    }
    EXPECT_LT((residentBytes() - before) / kInstances, 2.0 * kMiB);
}

TEST_F(ResidentMemory, FreshBanksOnTheStackLeaveTheirStorageUntouched)
{
    const double before = residentBytes();
    VoiceBank banks[kInstances];
    for (VoiceBank& b : banks)
        ASSERT_TRUE(b.valid());
    EXPECT_LT((residentBytes() - before) / kInstances, 2.0 * kMiB);
}

// Six seconds take every running voice's delay line (2 MiB) once round; the voices not
// running and the window tables' unused entries stay untouched.
TEST_F(ResidentMemory, RunningVoicesMakeResidentWhatTheyWrite)
{
    const struct {
        float numVoices;
        double largest;  // MiB per instance: the running voices' delay lines and 4 MiB to spare
        double smallest;
    } cases[] = {{0.25f, 8.0, 2.0}, {1.0f, 20.0, 8.0}};
    for (const auto& c : cases) {
        const double before = residentBytes();
        const double fresh = growthPerInstance([&](AEffect* e) {
            e->setParameter(e, kNumVoices, c.numVoices);
            e->setParameter(e, kGrainSize, 1.0f);  // the largest grain, 300 ms
            e->setParameter(e, kCoarse, 0.65f);
        });
        ASSERT_GE(fresh, 0.0) << "an instance was refused";
        play(6.0);
        const double perInstance = (residentBytes() - before) / kInstances / kMiB;
        EXPECT_LT(perInstance, c.largest) << c.numVoices;
        EXPECT_GT(perInstance, c.smallest) << c.numVoices << ": the delay lines are written";
        TearDown();
        effects.clear();
    }
}

// Lowers the address-space limit to what the process has taken plus `headroom` while it lives.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(double headroom)
    {
        getrlimit(RLIMIT_AS, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(statm(0) + headroom);
        applied = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
    bool ok() const { return applied; }

private:
    rlimit saved{};
    bool applied = false;
};

using StorageRefused = ResidentMemory;

TEST_F(StorageRefused, TheBankRunsNoVoiceAndMixesTheDrySignal)
{
    const AddressSpaceLimit limit(16.0 * kMiB);
    ASSERT_TRUE(limit.ok());
    VoiceBank bank;
    EXPECT_FALSE(bank.valid());
    bank.setSampleRate(48000.0);
    bank.setNumVoices(8);
    bank.setGrainSize(300.0);
    bank.setWindow(2);
    bank.setPitch(7.0);
    bank.setFeedback(90.0);
    bank.setDryWet(25.0);
    bank.suspend();
    EXPECT_EQ(bank.getNumVoices(), 0);
    float left[64], right[64], outLeft[64], outRight[64];
    for (int i = 0; i < 64; ++i) {
        left[i] = static_cast<float>(i) * 0.01f;
        right[i] = -left[i];
    }
    bank.processBlock(left, right, outLeft, outRight, 64, VoiceBank::Output::replace);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(outLeft[i], static_cast<float>(left[i] * 0.75)) << i;
        EXPECT_EQ(outRight[i], static_cast<float>(right[i] * 0.75)) << i;
    }
}

TEST_F(StorageRefused, TheCoreIsNotValidAndTheEntryRefusesThatInstanceOnly)
{
    {
        const AddressSpaceLimit limit(16.0 * kMiB);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(GrainShiftCore().valid());
        EXPECT_EQ(createGrainShiftEffect(host), nullptr);
    }
    EXPECT_FALSE(libraryOutOfMemory());
    AEffect* e = createGrainShiftEffect(host);
    ASSERT_NE(e, nullptr);
    effects.push_back(e);
}

}  // namespace
