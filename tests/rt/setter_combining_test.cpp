// Setters that never wait: while one thread holds the settings path (here the test itself,
// as a setter busy building a window table would), another thread's parameter, program,
// sample-rate and suspend calls return at once with everything the host reads back already
// showing the new values; the held-back changes reach the engine, in order, once the holder
// lets go. Also built with ThreadSanitizer (tools/test-extra.d/tsan.sh).
#include "engine_driver.h"
#include "storm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Takes and releases the core's settings lock as a setter holding it does.
struct GrainShiftCoreTestAccess {
    static void hold(GrainShiftEffect& fx) { fx.getCore().settingsLock.lock(); }
    static void release(GrainShiftEffect& fx) { fx.getCore().drainAndUnlock(); }
};

namespace {

using Access = GrainShiftCoreTestAccess;
using rt::bits;

std::unique_ptr<GrainShiftEffect> newEffect() { return std::make_unique<GrainShiftEffect>(rt::stormHost); }

struct Call {
    enum Kind { parameter, program, sampleRate, suspend } kind;
    std::int32_t index = 0;
    float value = 0.0f;
};

void make(AEffect* e, const Call& c)
{
    switch (c.kind) {
    case Call::parameter: e->setParameter(e, c.index, c.value); break;
    case Call::program: e->dispatcher(e, effSetProgram, 0, c.index, nullptr, 0.0f); break;
    case Call::sampleRate: e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, c.value); break;
    case Call::suspend:
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
        break;
    }
}

std::vector<Call> randomCalls(std::uint64_t seed, int count)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Call> calls;
    for (int k = 0; k < count; ++k) {
        const auto u = rng() % 100;
        if (u < 80)
            calls.push_back({Call::parameter, static_cast<std::int32_t>(rng() % kNumParameters), unit(rng)});
        else if (u < 92)
            calls.push_back({Call::program, static_cast<std::int32_t>(rng() % kNumPrograms)});
        else if (u < 97)
            calls.push_back({Call::sampleRate, 0, (rng() % 2) ? 48000.0f : 44100.0f});
        else
            calls.push_back({Call::suspend});
    }
    return calls;
}

// What a host reads back after a run of calls, as documented: a parameter change writes the
// current program's record too, a program change brings the record's values back.
class ReadBackModel {
public:
    ReadBackModel()
    {
        for (auto& record : programs)
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                record[i] = kParameters[i].programDefault;
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            set(i, kParameters[i].startValue);
    }
    void make(const Call& c)
    {
        if (c.kind == Call::parameter) {
            set(c.index, c.value);
        } else if (c.kind == Call::program) {
            current = c.index;
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                values[i] = programs[current][i];
        }
    }
    void expectIn(GrainShiftEffect& fx, const std::string& where) const
    {
        ASSERT_EQ(fx.getProgram(), current) << where;
        for (std::int32_t i = 0; i < kNumParameters; ++i)
            ASSERT_EQ(bits(fx.getParameter(i)), bits(values[i])) << where << ", parameter " << i;
        for (std::int32_t p = 0; p < kNumPrograms; ++p)
            for (std::int32_t i = 0; i < kNumParameters; ++i)
                ASSERT_EQ(bits(fx.programValue(p, i)), bits(programs[p][i])) << where << ", program " << p << "/" << i;
    }

private:
    void set(std::int32_t index, float value)
    {
        values[index] = value;
        programs[current][index] = value;
    }
    float values[kNumParameters] = {};
    float programs[kNumPrograms][kNumParameters] = {};
    std::int32_t current = 0;
};

// Everything the host reads back: parameters, their texts, the program and its number, and
// every program's values.
void expectSameReadBack(GrainShiftEffect& fx, GrainShiftEffect& twin, const std::string& where)
{
    AEffect* a = fx.getAeffect();
    AEffect* b = twin.getAeffect();
    ASSERT_EQ(a->dispatcher(a, effGetProgram, 0, 0, nullptr, 0.0f), b->dispatcher(b, effGetProgram, 0, 0, nullptr, 0.0f))
        << where;
    ASSERT_EQ(fx.getSampleRate(), twin.getSampleRate()) << where;
    for (VstInt32 i = 0; i < kNumParameters; ++i) {
        ASSERT_EQ(bits(a->getParameter(a, i)), bits(b->getParameter(b, i))) << where << ", parameter " << i;
        char shown[16] = {}, expected[16] = {};
        a->dispatcher(a, effGetParamDisplay, i, 0, shown, 0.0f);
        b->dispatcher(b, effGetParamDisplay, i, 0, expected, 0.0f);
        ASSERT_STREQ(shown, expected) << where << ", parameter " << i;
    }
    for (VstInt32 p = 0; p < kNumPrograms; ++p)
        for (VstInt32 i = 0; i < kNumParameters; ++i)
            ASSERT_EQ(bits(fx.programValue(p, i)), bits(twin.programValue(p, i))) << where << ", program " << p << "/" << i;
}

// The engines' settings, then (after a suspend on both, which clears what timing may differ
// in) their outputs for the same input.
void expectSameEngine(GrainShiftEffect& fx, GrainShiftEffect& twin)
{
    const VoiceBank& a = fx.getBank();
    const VoiceBank& b = twin.getBank();
    EXPECT_EQ(a.getNumVoices(), b.getNumVoices());
    EXPECT_EQ(bits(a.getPitch()), bits(b.getPitch()));
    EXPECT_EQ(bits(a.getWet()), bits(b.getWet()));
    EXPECT_EQ(bits(a.getSpread()), bits(b.getSpread()));
    EXPECT_EQ(bits(a.getSampleRate()), bits(b.getSampleRate()));
    for (std::int32_t v = 0; v < VoiceBank::kMaxVoices; ++v)
        EXPECT_EQ(a.voice(v).getGrainLength(), b.voice(v).getGrainLength()) << "voice " << v;
    const std::vector<float> x = rt::suspendedOutput(fx.getAeffect(), 40, 7);
    const std::vector<float> y = rt::suspendedOutput(twin.getAeffect(), 40, 7);
    ASSERT_EQ(x.size(), y.size());
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
}

TEST(HeldSettingsPath, CallsReturnAtOnceShowTheirValuesAndReachTheEngineInOrderOnRelease)
{
    auto fx = newEffect();
    auto twin = newEffect();  // the same calls on this thread, one after another
    auto untouched = newEffect();
    ReadBackModel model;
    const std::vector<Call> calls = randomCalls(0x5e77e2, 400);

    Access::hold(*fx);
    std::atomic<int> made{-1};
    std::atomic<int> checked{-1};
    std::thread caller([&] {
        AEffect* e = fx->getAeffect();
        for (int k = 0; k < static_cast<int>(calls.size()); ++k) {
            while (checked.load(std::memory_order_acquire) != k - 1)
                std::this_thread::yield();
            make(e, calls[static_cast<std::size_t>(k)]);
            made.store(k, std::memory_order_release);
        }
    });
    // Were a call to wait for the lock, this thread would wait for it in turn, forever: the
    // test would hang rather than pass.
    for (int k = 0; k < static_cast<int>(calls.size()); ++k) {
        while (made.load(std::memory_order_acquire) != k)
            std::this_thread::yield();
        make(twin->getAeffect(), calls[static_cast<std::size_t>(k)]);
        model.make(calls[static_cast<std::size_t>(k)]);
        model.expectIn(*fx, "call " + std::to_string(k));
        expectSameReadBack(*fx, *twin, "call " + std::to_string(k));
        checked.store(k, std::memory_order_release);
        if (HasFatalFailure())
            break;
    }
    checked.store(static_cast<int>(calls.size()), std::memory_order_release);
    caller.join();
    ASSERT_FALSE(HasFatalFailure());

    // Nothing has reached the engine while the lock was held.
    const VoiceBank& held = fx->getBank();
    const VoiceBank& start = untouched->getBank();
    EXPECT_EQ(held.getNumVoices(), start.getNumVoices());
    EXPECT_EQ(bits(held.getPitch()), bits(start.getPitch()));
    EXPECT_EQ(bits(held.getWet()), bits(start.getWet()));
    EXPECT_EQ(held.voice(0).getGrainLength(), start.voice(0).getGrainLength());

    Access::release(*fx);
    expectSameReadBack(*fx, *twin, "after the release");
    expectSameEngine(*fx, *twin);
}

TEST(HeldSettingsPath, AFullQueueHoldsTheNextCallUntilTheReleaseAndLosesNothing)
{
    auto fx = newEffect();
    auto twin = newEffect();
    const int total = static_cast<int>(GrainShiftEffect::kQueuedChanges) + 24;
    std::vector<Call> calls;
    std::mt19937_64 rng(0x5e77e3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int k = 0; k < total; ++k)
        calls.push_back({Call::parameter, static_cast<std::int32_t>(rng() % kNumParameters), unit(rng)});

    Access::hold(*fx);
    std::atomic<int> returned{0};
    std::thread caller([&] {
        for (const Call& c : calls) {
            make(fx->getAeffect(), c);
            returned.fetch_add(1, std::memory_order_release);
        }
    });
    while (returned.load(std::memory_order_acquire) < static_cast<int>(GrainShiftEffect::kQueuedChanges))
        std::this_thread::yield();
    // The next call finds the queue full: it spins, then waits for the lock, and cannot return.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), static_cast<int>(GrainShiftEffect::kQueuedChanges));
    Access::release(*fx);
    caller.join();
    EXPECT_EQ(returned.load(), total);

    for (const Call& c : calls)
        make(twin->getAeffect(), c);
    expectSameReadBack(*fx, *twin, "after the release");
    expectSameEngine(*fx, *twin);
}

// Two setter threads and an audio thread: whichever thread holds the lock when the others'
// changes arrive applies them, and once the setters are done nothing is left in the queue.
TEST(CompetingSetters, LeaveNoChangeBehind)
{
    auto fx = newEffect();
    AEffect* e = fx->getAeffect();
    constexpr int kChanges = 20000;
    const std::int32_t firstOwn[2][3] = {{kCoarse, kFine, kDryWet}, {kNumVoices, kSpread, kGrainSize}};
    float last[kNumParameters] = {};
    for (std::int32_t i = 0; i < kNumParameters; ++i)
        last[i] = e->getParameter(e, i);
    std::atomic<bool> stopAudio{false};
    rt::AudioReport audio;
    std::thread audioThread([&] { audio = rt::runAudio(e, stopAudio, 5, [](bool) {}); });
    std::thread setters[2];
    for (int t = 0; t < 2; ++t)
        setters[t] = std::thread([&, t] {
            std::mt19937_64 rng(100 + static_cast<std::uint64_t>(t));
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            for (int k = 0; k < kChanges; ++k) {
                const std::int32_t index = firstOwn[t][rng() % 3];
                const float value = unit(rng);
                e->setParameter(e, index, value);
                last[index] = value;  // each index belongs to one thread
            }
        });
    for (std::thread& s : setters)
        s.join();
    stopAudio.store(true, std::memory_order_release);
    audioThread.join();
    EXPECT_EQ(audio.badSamples, 0);

    auto twin = newEffect();
    for (std::int32_t i = 0; i < kNumParameters; ++i) {
        EXPECT_EQ(bits(e->getParameter(e, i)), bits(last[i])) << i;
        twin->setParameter(i, last[i]);
    }
    const VoiceBank& a = fx->getBank();
    const VoiceBank& b = twin->getBank();
    EXPECT_EQ(a.getNumVoices(), b.getNumVoices());
    EXPECT_EQ(bits(a.getPitch()), bits(b.getPitch()));
    EXPECT_EQ(bits(a.getWet()), bits(b.getWet()));
    EXPECT_EQ(bits(a.getSpread()), bits(b.getSpread()));
}

}  // namespace
