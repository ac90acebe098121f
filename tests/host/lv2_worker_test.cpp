// The LV2 back end's worker: the message ring on its own and between two threads, the worker
// with a stand-in plug-in (which thread calls what, in which order, what it refuses), and the
// built host rendering and validating a small subject that needs the worker
// (fixtures/lv2_worker_subject.cpp: its output goes silent when a rule of the worker is broken),
// and refusing the subject that requires a feature or an option no host has.
#include "host/formats/lv2/lv2_message_ring.h"
#include "host/formats/lv2/lv2_plugin.h"
#include "host/formats/lv2/lv2_worker.h"
#include "tests/host/host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- the ring -----------------------------------------------------------------------------

std::vector<std::uint8_t> pattern(std::uint32_t number, std::uint32_t size)
{
    // The first byte depends on the message's number and each next byte is one higher, modulo 256:
    // pattern(2, 3) is 62, 63, 64. A lost, swapped or shifted message of one byte or more
    // therefore differs from its neighbours.
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(number * 31u + i);
    return bytes;
}

// Takes the next message, which must be `expected`.
void expectNext(Lv2MessageRing& ring, const std::vector<std::uint8_t>& expected)
{
    // With room for the largest message, a failed read can mean just an empty ring. The ASSERT
    // leaves this helper, not the test that called it.
    std::vector<std::uint8_t> room(ring.largestMessage());
    std::uint32_t size = 0;
    ASSERT_TRUE(ring.read(room.data(), static_cast<std::uint32_t>(room.size()), size));
    room.resize(size);
    EXPECT_EQ(room, expected);
}

TEST(Lv2MessageRing, KeepsMessagesWholeAndInOrderAcrossTheWrap)
{
    // Sizes that end a message just before, on and after the ring's end, with a lag of
    // messages held, so writes and reads wrap at every offset.
    const std::uint32_t sizes[] = {0, 1, 3, 4, 5, 27, 59, 60, 61, 100, 124};
    // One cycle of the 11 sizes takes 444 bytes plus 4 for each size, 488 in all. That is 24 short
    // of the ring's 512, so successive cycles start at different offsets.
    const auto sizeOf = [&](std::uint32_t number) { return sizes[number % std::size(sizes)]; };
    constexpr std::uint32_t kMessages = 400;
    // At most held + 1 messages are in the ring at once. The largest three in a row, 61, 100 and
    // 124, take 297 bytes with their sizes, so no write here may fail for lack of room.
    for (std::uint32_t held : {0u, 1u, 2u}) {
        SCOPED_TRACE("messages held: " + std::to_string(held));
        Lv2MessageRing ring(512);
        std::uint32_t read = 0;
        for (std::uint32_t written = 0; written < kMessages; ++written) {
            const std::vector<std::uint8_t> message = pattern(written, sizeOf(written));
            ASSERT_TRUE(ring.write(message.data(), sizeOf(written)));
            // Reading starts once the writer is held messages ahead: with 2 held, message 0 is
            // read after message 2 is written.
            if (written - read >= held) {
                expectNext(ring, pattern(read, sizeOf(read)));
                ++read;
            }
        }
        // Drains the messages still held, after which peek has to find the ring empty.
        for (; read < kMessages; ++read)
            expectNext(ring, pattern(read, sizeOf(read)));
        std::uint32_t size = 0;
        EXPECT_FALSE(ring.peek(size));
    }
}

TEST(Lv2MessageRing, RefusesWhatDoesNotFitAndKeepsWhatItHolds)
{
    Lv2MessageRing ring(64);  // 64 bytes: a size takes 4 of them
    EXPECT_EQ(ring.largestMessage(), 60u);
    // 61 bytes and a 4-byte size make 65, which could not fit even in an empty ring of 64.
    const std::vector<std::uint8_t> large = pattern(1, 61);
    EXPECT_FALSE(ring.write(large.data(), 61)) << "larger than the ring";

    const std::vector<std::uint8_t> first = pattern(2, 30), second = pattern(3, 26), third = pattern(4, 1);
    ASSERT_TRUE(ring.write(first.data(), 30));
    ASSERT_TRUE(ring.write(second.data(), 26));  // 34 + 30 bytes: full
    EXPECT_FALSE(ring.write(third.data(), 1)) << "no room for its size";
    // An empty message is still a message: it needs 4 bytes for its size, and the full ring has
    // none.
    EXPECT_FALSE(ring.write(third.data(), 0));

    // 8 bytes are too few for the first message's 30. The refused read must leave that message in
    // place, which the expectNext below confirms.
    std::uint8_t small[8];
    std::uint32_t size = 0;
    EXPECT_FALSE(ring.read(small, sizeof small, size)) << "too little room to read into";
    EXPECT_EQ(size, 30u) << "the size is told, the message stays";
    expectNext(ring, first);
    // Reading the first message freed 34 bytes, and this one takes 5. It now succeeds, and must
    // come out behind the second.
    ASSERT_TRUE(ring.write(third.data(), 1));
    expectNext(ring, second);
    expectNext(ring, third);
    EXPECT_FALSE(ring.peek(size)) << "empty";
    // By now 34 + 30 + 5 = 69 bytes have gone through the ring of 64, so the largest message is
    // tried on a ring that is empty but has been used.
    const std::vector<std::uint8_t> fits = pattern(5, 60);
    EXPECT_TRUE(ring.write(fits.data(), 60)) << "the largest message fits an empty ring";
    expectNext(ring, fits);
}

// One thread writes and one reads, with no lock in the test. The sizes run from 0 to 199, so about
// 5 MB pass through 1024 bytes and the ring fills, empties and wraps many times.
TEST(Lv2MessageRing, CarriesMessagesBetweenTwoThreadsIntact)
{
    Lv2MessageRing ring(1024);
    constexpr std::uint32_t kMessages = 50000;
    std::thread writer([&] {
        for (std::uint32_t n = 0; n < kMessages; ++n) {
            const std::vector<std::uint8_t> message = pattern(n, n % 200);
            // A full ring refuses the message and the writer tries the same one again, so none is
            // skipped.
            while (!ring.write(message.data(), static_cast<std::uint32_t>(message.size())))
                std::this_thread::yield();
        }
    });
    std::vector<std::uint8_t> room(ring.largestMessage());
    std::uint32_t wrong = 0;
    for (std::uint32_t n = 0; n < kMessages;) {
        std::uint32_t size = 0;
        // The room holds the largest message, so false means empty here. The message number n
        // advances just after a successful read, which keeps it in step with the writer.
        if (!ring.read(room.data(), static_cast<std::uint32_t>(room.size()), size)) {
            std::this_thread::yield();
            continue;
        }
        // Mismatches are counted and checked once at the end, because one slip in the order could
        // otherwise report thousands of failures.
        if (std::vector<std::uint8_t>(room.begin(), room.begin() + size) != pattern(n, n % 200))
            ++wrong;
        ++n;
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
}

// --- the worker with a stand-in plug-in ----------------------------------------------------

// What a plug-in's worker calls see: each call in order, with the thread it came on.
struct StandIn {
    // Needed just when responses schedule follow-ups; the tests without them may leave it null.
    Lv2Worker* worker = nullptr;
    std::thread::id runThread = std::this_thread::get_id();
    std::mutex lock;                 // work() may run beside the run context, as in real plug-ins
    std::vector<std::string> calls;  // written by work() and the run context under the lock
    void note(const std::string& call)
    {
        const std::lock_guard<std::mutex> hold(lock);
        calls.push_back(call);
    }
    int followUps = 0;               // requests work_response schedules in turn
    std::uint32_t answerSize = 0;    // 0: work() answers with the request itself
    // What respond() last returned to work(), so that a test can see an answer being refused.
    LV2_Worker_Status lastRespond = LV2_WORKER_SUCCESS;
    // Both flags stay true once set, so a single call on the wrong thread is still seen at the end
    // of the test.
    bool workOnRunThread = false;
    bool responseOffRunThread = false;
};

// Messages carry a size and no terminating null, so the size has to be passed to the string.
std::string textOf(std::uint32_t size, const void* data) { return std::string(static_cast<const char*>(data), size); }

LV2_Worker_Status standInWork(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle to,
                              std::uint32_t size, const void* data)
{
    auto* s = static_cast<StandIn*>(handle);
    s->workOnRunThread = s->workOnRunThread || std::this_thread::get_id() == s->runThread;
    s->note("work " + textOf(size, data));
    // Echoing the request lets a test match each response to its request by text; a set answerSize
    // tries out the limit on answers instead.
    if (s->answerSize == 0)
        return s->lastRespond = respond(to, size, data);
    const std::vector<char> answer(s->answerSize, 'x');
    return s->lastRespond = respond(to, s->answerSize, answer.data());
}

LV2_Worker_Status standInResponse(LV2_Handle handle, std::uint32_t size, const void* body)
{
    auto* s = static_cast<StandIn*>(handle);
    s->responseOffRunThread = s->responseOffRunThread || std::this_thread::get_id() != s->runThread;
    s->note("response " + textOf(size, body));
    // Each follow-up adds a plus sign: "r" is answered, then "r+", then "r++", until followUps
    // reaches 0. Each is scheduled from inside a response, which is what the limit on one run is
    // tested with.
    if (s->followUps > 0) {
        --s->followUps;
        const std::string next = textOf(size, body) + "+";
        s->worker->schedule(static_cast<std::uint32_t>(next.size()), next.data());
    }
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status standInEndRun(LV2_Handle handle)
{
    static_cast<StandIn*>(handle)->note("end_run");
    return LV2_WORKER_SUCCESS;
}

// The order is fixed by the LV2 structure: work, work_response, end_run.
const LV2_Worker_Interface kStandInWorker = {standInWork, standInResponse, standInEndRun};

LV2_Worker_Status scheduleText(Lv2Worker& worker, const std::string& text)
{
    // Goes through the feature's C structure, as a plug-in does, so the handle and function
    // pointer offered to plug-ins are tested too.
    const auto* schedule = static_cast<const LV2_Worker_Schedule*>(worker.scheduleFeature()->data);
    return schedule->schedule_work(schedule->handle, static_cast<std::uint32_t>(text.size()), text.data());
}

TEST(Lv2Worker, OffersTheScheduleFeature)
{
    Lv2Worker worker;
    // A plug-in finds a feature by comparing its URI, and then calls through its data pointer.
    EXPECT_STREQ(worker.scheduleFeature()->URI, LV2_WORKER__schedule);
    EXPECT_NE(worker.scheduleFeature()->data, nullptr);
}

TEST(Lv2Worker, RequestsAreWorkedOffTheRunThreadAndAnsweredBeforeEndRun)
{
    // Declared before the worker, so that the worker is destroyed first, while the handle it was
    // attached to still exists.
    StandIn plugin;
    Lv2Worker worker;
    plugin.worker = &worker;
    worker.attach(&plugin, &kStandInWorker);
    ASSERT_EQ(scheduleText(worker, "a"), LV2_WORKER_SUCCESS);
    ASSERT_EQ(scheduleText(worker, std::string(1000, 'b')), LV2_WORKER_SUCCESS);
    ASSERT_EQ(scheduleText(worker, ""), LV2_WORKER_SUCCESS);
    worker.finishRun();
    // The order is strict: finishRun() has to wait until all three requests are worked, then
    // deliver the answers in request order, then call end_run. The empty request must be carried
    // like the others.
    const std::vector<std::string> expected = {"work a", "work " + std::string(1000, 'b'), "work ",
                                               "response a", "response " + std::string(1000, 'b'), "response ",
                                               "end_run"};
    EXPECT_EQ(plugin.calls, expected);
    EXPECT_FALSE(plugin.workOnRunThread) << "work() runs on the worker's thread";
    EXPECT_FALSE(plugin.responseOffRunThread) << "work_response() runs in the run context";
}

// Three runs, the middle one with work: end_run has to come once for each, and the idle third run
// must not repeat the response.
TEST(Lv2Worker, EndRunFollowsEveryRunWithOrWithoutWork)
{
    StandIn plugin;
    Lv2Worker worker;
    worker.attach(&plugin, &kStandInWorker);
    worker.finishRun();
    ASSERT_EQ(scheduleText(worker, "x"), LV2_WORKER_SUCCESS);
    worker.finishRun();
    worker.finishRun();
    const std::vector<std::string> expected = {"end_run", "work x", "response x", "end_run", "end_run"};
    EXPECT_EQ(plugin.calls, expected);
}

TEST(Lv2Worker, WorkScheduledFromAResponseIsAnsweredInTheSameRunUpToALimit)
{
    const struct {
        int followUps;
        std::size_t responsesBeforeEndRun;
    } cases[] = {{1, 2}, {3, 4}, {300, 256}};
    // The first request is answered too, so n follow-ups mean n + 1 responses: 3 give 4. With 300
    // there would be 301, but one run stops at 256 and still calls end_run.
    for (const auto& c : cases) {
        SCOPED_TRACE("follow-ups: " + std::to_string(c.followUps));
        StandIn plugin;
        Lv2Worker worker;
        plugin.worker = &worker;
        plugin.followUps = c.followUps;
        worker.attach(&plugin, &kStandInWorker);
        ASSERT_EQ(scheduleText(worker, "r"), LV2_WORKER_SUCCESS);
        worker.finishRun();
        worker.detach();  // what is left may still be worked on: stopped before the calls are read
        // Responses are counted on either side of end_run: the expected number before it, and none
        // after, since detach() must not deliver what the limit left over.
        const auto endRun = std::find(plugin.calls.begin(), plugin.calls.end(), "end_run");
        ASSERT_NE(endRun, plugin.calls.end());
        const auto isResponse = [](const std::string& call) { return call.starts_with("response"); };
        EXPECT_EQ(std::count_if(plugin.calls.begin(), endRun, isResponse),
                  static_cast<std::ptrdiff_t>(c.responsesBeforeEndRun));
        EXPECT_EQ(std::count_if(endRun, plugin.calls.end(), isResponse), 0);
    }
}

// Takes one worker through its states in order: not attached, attached without an interface,
// attached, detached. Each has its own refusal, and refused requests must leave no trace in the
// calls.
TEST(Lv2Worker, RefusesWhatItCannotCarryOrHasNoOneToWorkFor)
{
    StandIn plugin;
    Lv2Worker worker;
    EXPECT_EQ(scheduleText(worker, "early"), LV2_WORKER_ERR_UNKNOWN) << "before the instance is attached";
    worker.attach(&plugin, nullptr);
    EXPECT_EQ(scheduleText(worker, "none"), LV2_WORKER_ERR_UNKNOWN) << "a plug-in without a worker interface";
    // Without an interface there is nothing to call, so finishRun() must pass quietly, without an
    // end_run.
    worker.finishRun();
    EXPECT_TRUE(plugin.calls.empty());

    worker.attach(&plugin, &kStandInWorker);
    // As long as the ring itself, the text leaves no room for its size, so it is refused as too
    // large, with a different error from having no one to work for.
    EXPECT_EQ(scheduleText(worker, std::string(Lv2Worker::kRingBytes, 'z')), LV2_WORKER_ERR_NO_SPACE);
    // The request is small and accepted; its answer is what does not fit. respond() reports that
    // to work(), and finishRun() must still end although no response comes.
    plugin.answerSize = Lv2Worker::kRingBytes;
    ASSERT_EQ(scheduleText(worker, "big"), LV2_WORKER_SUCCESS);
    worker.finishRun();
    EXPECT_EQ(plugin.lastRespond, LV2_WORKER_ERR_NO_SPACE) << "an answer larger than the ring";
    const std::vector<std::string> expected = {"work big", "end_run"};
    EXPECT_EQ(plugin.calls, expected);

    worker.detach();
    EXPECT_EQ(scheduleText(worker, "late"), LV2_WORKER_ERR_UNKNOWN) << "after the instance is detached";
}

TEST(Lv2Worker, WorkScheduledOutsideARunIsAnsweredBeforeTheNextRun)
{
    StandIn plugin;
    Lv2Worker worker;
    worker.attach(&plugin, &kStandInWorker);
    ASSERT_EQ(scheduleText(worker, "restored"), LV2_WORKER_SUCCESS);  // as from a state restore
    // Has to wait for the work and deliver its answer just as finishRun() does, but outside a run.
    worker.deliverPending();
    const std::vector<std::string> expected = {"work restored", "response restored"};
    EXPECT_EQ(plugin.calls, expected) << "no end_run: no run has ended";
}

// --- the host on the subject ----------------------------------------------------------------

std::string subject(int variant)
{
    // Variant 0 works with the host; 1 and 2 require a feature and an option that it must refuse.
    return std::string(PROBE_DIR) + "/lv2_worker_subject_" + std::to_string(variant) + ".lv2";
}

TEST(Lv2WorkerSubject, RendersTheInputTimesItsGainAtEveryBlockSize)
{
    const ScratchFolder scratch("lv2_worker_render");
    const TestAudio input = makeTestAudio(2, 48000, 24000, 7);
    // A float WAV keeps the samples bit for bit, which the exact comparison below relies on.
    writeWithSndfile(scratch / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // "Quiet" sets the gain port to 0.8 and, through the worker, the level to 0.5.
    const struct {
        const char* block;
        const char* gain;  // normalised, across the port's range 0 to 1
        bool quiet;
        // The expected factor is gain times level. Without a preset that is 0.5 times 1; Quiet
        // alone gives 0.8 times 0.5; Quiet with gain 1 gives 1 times 0.5, so --param has to win
        // over the preset's gain while its level stays.
        float expected;
    } cases[] = {{"1", nullptr, false, 0.5f},   {"17", nullptr, false, 0.5f}, {"64", "0.25", false, 0.25f},
                 {"512", nullptr, false, 0.5f}, {"4096", "1", false, 1.0f},   {"17", nullptr, true, 0.8f * 0.5f},
                 {"512", "1", true, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("block ") + c.block + (c.quiet ? ", preset Quiet" : ""));
        std::vector<std::string> arguments = {"render", subject(0), (scratch / "in.wav").string(),
                                              (scratch / "out.wav").string(), "--block", c.block, "--quiet"};
        if (c.quiet)
            arguments.insert(arguments.end(), {"--program", "0"});
        if (c.gain)
            arguments.insert(arguments.end(), {"--param", std::string("gain=") + c.gain});
        const ProcessResult run = runHost(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const TestAudio output = readWithSndfile(scratch / "out.wav");
        ASSERT_EQ(output.channels, 2);
        // The output may be longer than the input; just the input's length is compared.
        ASSERT_GE(output.frameCount(), input.frameCount());
        // Starting first at the sample count lets std::min find the earliest mismatch. Samples are
        // interleaved stereo, so sample 101 is in frame 50, hence the division by 2.
        std::size_t wrong = 0, first = input.frames.size();
        for (std::size_t i = 0; i < input.frames.size(); ++i)
            if (output.frames[i] != input.frames[i] * c.expected) {
                ++wrong;
                first = std::min(first, i);
            }
        EXPECT_EQ(wrong, 0u) << "the subject went silent at frame " << first / 2 << " (a worker rule broken)";
    }
}

// The level is the state's only property: restore hands it to the worker, and only the
// answer sets it. A state saved after a restore holds the level restored.
TEST(Lv2WorkerSubject, StatesAndPresetsRestoredThroughTheWorkerAreSavedAsRestored)
{
    const ScratchFolder scratch("lv2_worker_state");
    const std::string fromPreset = (scratch / "preset.ttl").string(), again = (scratch / "again.ttl").string();
    // Each runHost is a new process, so the level can pass from one run to the next just through
    // the saved file.
    ProcessResult run = runHost({"info", subject(0), "--program", "0", "--save-state", fromPreset});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string saved = readFile(fromPreset);
    EXPECT_NE(saved.find("<urn:veltrana:worker-subject#level> \"0.5\""), std::string::npos) << saved;
    run = runHost({"info", subject(0), "--state", fromPreset, "--save-state", again});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole file is compared, so saving a restored state must reproduce it byte for byte.
    EXPECT_EQ(readFile(again), saved);
    // Without a preset or a state the level is 1.0, which shows that the 0.5 above came from
    // restoring and is not the default.
    run = runHost({"info", subject(0), "--save-state", again});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(again).find("<urn:veltrana:worker-subject#level> \"1.0\""), std::string::npos)
        << readFile(again);
}

// A preset picked before the instance exists (as validate's preset check and a host's session
// do) gives the instance its properties once it does.
TEST(Lv2WorkerSubject, APresetPickedBeforeInstantiatingReachesTheInstance)
{
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "picked before prepare" : "picked after prepare");
        // Each round gets a new plug-in, so the second cannot inherit the preset picked in the
        // first.
        Lv2Plugin plugin(subject(0));
        ASSERT_EQ(plugin.programListName(0), "Quiet");
        if (before)
            plugin.selectProgram(0);
        plugin.prepare(48000.0, 64);
        if (!before)
            plugin.selectProgram(0);
        EXPECT_EQ(plugin.valueOf("gain"), 0.8f);
        // The channels differ in value and sign, so mixed-up buffers would show: Quiet's 0.8 times
        // 0.5 turns 0.5 into about 0.2 and -0.25 into about -0.1.
        std::vector<float> left(64, 0.5f), right(64, -0.25f), outLeft(64), outRight(64);
        float* inputs[] = {left.data(), right.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        plugin.startProcessing();
        plugin.process(inputs, outputs, 64, false);
        plugin.stopProcessing();
        // The very first frame must have the preset's level, so the worker's answer has to reach
        // the instance before the first block is processed.
        EXPECT_EQ(outLeft[0], 0.5f * (0.8f * 0.5f));
        EXPECT_EQ(outRight[63], -0.25f * (0.8f * 0.5f));
    }
}

TEST(Lv2WorkerSubject, PassesValidateAtTheStrictestLevelWithItsWorkAllocating)
{
    // A short run keeps the test quick. The report is read as well as the exit status, so that
    // warnings count too.
    const ProcessResult run =
        runHost({"validate", subject(0), "--strictness", "10", "--seconds", "0.2", "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report.at("failed").get<int>(), 0) << run.out;
    EXPECT_EQ(report.at("warned").get<int>(), 0) << run.out;
    for (const auto& check : report.at("checks")) {
        // The check may be skipped, and that is accepted; if it ran, it has to pass.
        if (check.at("name") == "realtime/process" && check.at("status") != "skipped") {
            EXPECT_EQ(check.at("status"), "passed")
                << "the subject says it is hard real-time capable; only its work() allocates: " << check.dump();
        }
    }
}

TEST(Lv2WorkerSubject, ARequirementNoHostMeetsIsRefusedByItsUri)
{
    const struct {
        int variant;
        const char* uri;
    } subjects[] = {{1, "urn:veltrana:test:missing-feature"}, {2, "urn:veltrana:test:missing-option"}};
    const ScratchFolder scratch("lv2_worker_refused");
    writeWithSndfile(scratch / "in.wav", makeTestAudio(2, 48000, 4800), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    for (const auto& s : subjects) {
        SCOPED_TRACE(s.uri);
        // The element type is std::string, not a char pointer, so the comparison with "render"
        // below compares text.
        for (const std::string command : {"info", "render"}) {
            std::vector<std::string> arguments = {command, subject(s.variant)};
            if (command == "render")
                arguments.insert(arguments.end(), {(scratch / "in.wav").string(), (scratch / "out.wav").string()});
            const ProcessResult run = runHost(arguments);
            EXPECT_EQ(run.status, 2) << command << ": " << run.err;
            EXPECT_NE(run.err.find(s.uri), std::string::npos) << command << ": " << run.err;
            // The first newline must be the last character, so the message is one complete line.
            // The check before it has already shown that the text is not empty.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << command << ": one line: " << run.err;
        }
        // Unlike info and render, validate reports the refusal as a failed check: it exits with 1,
        // not 2, and still prints its JSON report.
        const ProcessResult validate = runHost({"validate", subject(s.variant), "--json"});
        EXPECT_EQ(validate.status, 1);
        const nlohmann::json report = nlohmann::json::parse(validate.out);
        // Stays false if the report has no bundle/load check, so a missing check fails the test as
        // well.
        bool refused = false;
        for (const auto& check : report.at("checks"))
            if (check.at("name") == "bundle/load") {
                EXPECT_EQ(check.at("status"), "failed");
                // Searching the whole check as text finds the URI whichever field carries it.
                refused = check.dump().find(s.uri) != std::string::npos;
            }
        EXPECT_TRUE(refused) << validate.out;
    }
}

}  // namespace
