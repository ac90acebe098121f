// Silence after a feedback tail: an impulse into 8 voices at +7 semitones with 90 %
// feedback, then 120 s of silence in 512-frame blocks. The plug-in (whose blocks flush
// subnormal results to zero) is timed beside the plain reference loop without a flush, in
// which the decaying tail turns subnormal; both are compared with blocks of sound.
#include "bench_support.h"
#include "reference_voice_bank.h"
#include "vst2/grain_shift_effect.h"

#include <chrono>
#include <memory>

namespace {

// Reports interface version 2400 (VST 2.4) and answers 0 to all other requests.
VstIntPtr VST_CALL host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

constexpr int kBlock = 512;
// Both counts are cut down to whole blocks: at 44.1 kHz, 120 s gives 10335 blocks and one second
// gives 86.
constexpr int kSilentBlocks = static_cast<int>(120 * bench::kRate / kBlock);
constexpr int kBlocksPerSecond = static_cast<int>(bench::kRate / kBlock);

// Block times of: sound, then (after clearing the history) an impulse, then 120 s of silence.
template <typename Process, typename Clear>
void timeTail(benchmark::State& state, Process&& process, Clear&& clear)
{
    static const bench::Stereo sound = bench::noise(kBlock);
    bench::Stereo silence{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    bench::Stereo out{std::vector<float>(kBlock), std::vector<float>(kBlock)};
    // Times the process call alone; choosing the input and storing the result stay outside the
    // clock.
    auto timed = [&](const bench::Stereo& in) {
        const auto start = std::chrono::steady_clock::now();
        process(in, out);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        std::vector<double> soundTimes;
        // About four seconds of sound give the median that the silent blocks are set against.
        for (int b = 0; b < 4 * kBlocksPerSecond; ++b)
            soundTimes.push_back(timed(sound));
        bench::Stereo impulse = silence;
        impulse.l[0] = impulse.r[0] = 1.0f;
        // Without this the tail would also hold feedback from the noise, and its decay would not
        // start from one known impulse. The impulse block itself runs untimed, so the tail holds
        // silent input only.
        clear();
        timed(impulse);
        std::vector<double> tail;
        double total = 0.0;
        for (int b = 0; b < kSilentBlocks; ++b) {
            tail.push_back(timed(silence));
            total += tail.back();
        }
        state.SetIterationTime(total);
        const std::vector<double> firstSecond(tail.begin(), tail.begin() + kBlocksPerSecond);
        // By now the tail has decayed for about 110 s, which is where subnormal values would show.
        // The iterator arithmetic needs at least ten seconds of blocks in the tail; 120 s gives
        // ample room.
        const std::vector<double> lastTen(tail.end() - 10 * kBlocksPerSecond, tail.end());
        const double soundMedian = bench::median(soundTimes);
        state.counters["sound_median_us"] = soundMedian * 1e6;
        state.counters["silence_first_s_median_us"] = bench::median(firstSecond) * 1e6;
        state.counters["silence_last_10s_median_us"] = bench::median(lastTen) * 1e6;
        state.counters["silence_max_us"] = bench::quantile(tail, 1.0) * 1e6;
        // Near 1 means late silence costs the same as sound; well above 1 means the faded tail
        // slows the loop.
        state.counters["last_10s_over_sound"] = bench::median(lastTen) / soundMedian;
    }
}

void Plugin(benchmark::State& state)
{
    AEffect* e = createGrainShiftEffect(host);
    e->setParameter(e, kNumVoices, 1.0f);
    e->setParameter(e, kCoarse, 0.65f);
    e->setParameter(e, kFeedback, 0.95f);  // 90 %
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    timeTail(state, [e](const bench::Stereo& in, bench::Stereo& out) {
        float* ins[2] = {const_cast<float*>(in.l.data()), const_cast<float*>(in.r.data())};
        float* outs[2] = {out.l.data(), out.r.data()};
        e->processReplacing(e, ins, outs, kBlock);
    }, [e] {
        // Switching the effect off and on again is the clear step here, the counterpart of
        // suspend() in the reference benchmark.
        e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    });
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

void ReferenceWithoutFlush(benchmark::State& state)
{
    auto bank = std::make_unique<ReferenceVoiceBank>();
    bank->setNumVoices(8);
    // Normalised 0.1 on the 1 to 300 ms range: 0.1 * 299 + 1 = 30.9 ms.
    bank->setGrainSize(0.1f * 299.0 + 1.0);
    bank->setPitch(7.0);
    bank->setFeedback(90.0);
    bank->setDryWet(100.0);
    bank->setSpread(1.0);
    // The reference works frame by frame, so one timed block is 512 calls.
    timeTail(state, [&](const bench::Stereo& in, bench::Stereo& out) {
        for (int i = 0; i < kBlock; ++i)
            bank->processFrame(&in.l[i], &in.r[i], &out.l[i], &out.r[i]);
    }, [&] { bank->suspend(); });
}

}  // namespace

// A single iteration runs over two minutes of audio, and a repeat would overwrite the counters.
BENCHMARK(Plugin)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceWithoutFlush)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
