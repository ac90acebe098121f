// Checks whose rule is the same in every format, written against the format-neutral
// HostedPlugin, one file per group (hosted_<group>_checks.cpp): every format's group calls
// them, under the same group and check names, with a way to make fresh instances of the
// plug-in. The format's own groups keep what differs (entry points, bundle data, dispatcher
// opcodes, event lists, state streams).
#pragma once

#include "host/formats/hosted_plugin.h"
#include "host/validate/validation.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using HostedFactory = std::function<std::unique_ptr<HostedPlugin>()>;

constexpr double kHostedRate = 44100.0;

// Fresh instances of the plug-in the options name, in whatever format it is; the factory's
// host context serves them all, so none may outlive the factory.
HostedFactory hostedFactory(const ValidationOptions& options);

// Runs `frames` frames of `input` (as many channels as the plug-in's inputs) through the
// plug-in in blocks of `block`, prepared at 44.1 kHz for that block size (at least 512
// frames, as hosts announce), started before and stopped after. Outputs start as NaN, so samples left unwritten show. In place, the
// outputs are the inputs' buffers (as many inputs as outputs). Plain floating-point mode.
AudioBlock renderHosted(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                        bool inPlace = false);
// renderHosted for a plug-in prepared already (on the UI thread, as the interfaces ask):
// starts, processes and stops on the calling thread, which may be an audio thread of its own.
// `afterBlock`, when given, runs after each block (instances on several threads keep in step
// through it).
AudioBlock renderPrepared(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                          bool inPlace = false, const std::function<void()>& afterBlock = {});
// The plug-in's test signal: its input count of channels.
AudioBlock hostedSignal(HostedPlugin& plugin, std::size_t frames, std::uint32_t seed);

// A stereo test signal through a fresh instance in blocks of 512, its channels repeated or
// left out to match the plug-in's inputs.
AudioBlock renderFreshHosted(const HostedFactory& make, const AudioBlock& stereo);

// The first subnormal output sample, in words; empty when there is none.
std::string firstSubnormal(const AudioBlock& block);

// Where a second lone instance, given `input`, differs from `expected` (a first one's
// output in blocks of 512); empty when it does not.
std::string hostedSpread(const HostedFactory& make, const AudioBlock& input, std::size_t frames,
                         const AudioBlock& expected);
// The parameter's value as nativeValue gives it, for a setting made with setPlain: formats
// store normalised values (VST 2, VST 3) or plain ones (LV2, CLAP); the plug-in's answers tell.
class NativeScale {
public:
    explicit NativeScale(HostedPlugin& plugin);
    // What nativeValue should read after setPlain(index, plain).
    double expected(int index, double plain) const;
    // Sets the parameter from a value nativeValue gave.
    void set(HostedPlugin& plugin, int index, double native) const;
    // The span of nativeValue over the parameter's range.
    double span(int index) const;

private:
    std::vector<ParameterRange> ranges;
    std::vector<bool> normalised;
};

// Runs `frames` frames of `input` at `rate`, as renderHosted does at 44.1 kHz.
AudioBlock renderHostedAt(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                          double rate);

// --- lifecycle (hosted_lifecycle_checks.cpp) ---------------------------------------------------
// lifecycle/instances: instances made and freed in turn, and two alive and processing at
// once, each sounding as a lone instance does.
void checkHostedInstances(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// lifecycle/concurrent: eight instances, each of its own host context, processing on eight
// threads at once, each sounding as a lone instance given the same settings.
void checkHostedConcurrent(const ValidationOptions& options, CheckLog& log);
// lifecycle/activation: one instance prepared, started and stopped again and again sounds
// each time as a fresh one; keeping the history is a departure.
void checkHostedActivation(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);

// --- processing (hosted_processing_checks.cpp) --------------------------------------------------
// processing/block-sizes and processing/in-place (unless `inPlaceAllowed` is false).
void checkHostedBlockSizes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed);
// processing/zero-frames: runs of 0 frames, first and between others, write nothing and
// change nothing that follows.
void checkHostedZeroFrames(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// processing/sample-rates: fresh instances at rates from 22.05 to 192 kHz, and one instance
// taken through every rate in turn: finite output.
void checkHostedSampleRates(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// processing/silence: two seconds of silence give finite output that is not subnormal.
void checkHostedSilence(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// processing/sample-offsets, for formats whose blocks carry changes at sample offsets: a
// change at a frame inside a block leaves the frames before it alone.
void checkHostedSampleOffsets(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);

// All of the above: block sizes, in place, 0 frames, sample rates, silence, and sample offsets
// where the format's blocks carry changes.
void checkHostedProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed);

// --- parameters (hosted_parameter_checks.cpp) ---------------------------------------------------
// parameters/read-back: values set across each range read back as set, or as a step that
// reads back the same when sent again; the text shown comes back when the value read is set.
void checkHostedReadBack(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// parameters/extremes: every parameter alone at either end of its range, all at once at
// either end, and (from the strict level) values beyond the range: output finite, no crash.
void checkHostedExtremes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);

// --- programs and state (hosted_state_checks.cpp) -----------------------------------------------
// programs/select and programs/names: each program selected reads back as current and
// plays finite output; every program has a name, which selecting it leaves as it was.
void checkHostedPrograms(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// state/round-trip, state/twice, state/bad-states: a saved state gives a fresh instance the
// same values, bytes and sound; loading it twice changes nothing; cut, empty, filled and
// noise states are refused and change nothing. Where the host never learns of a refusal
// (VST 2's effSetChunk, whose result hosts do not read), a bad state taken is a departure.
enum class StateRefusal { Told, Unseen };
void checkHostedState(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                      StateRefusal refusal = StateRefusal::Told);

// --- editor (hosted_editor_checks.cpp) ----------------------------------------------------------
// The checks every format's editor takes: editor/open-close, open-twice, close-twice,
// idle-before-open, resize, several. Skipped without an editor or a window system.
void checkHostedEditor(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// Only editor/resize and editor/several, for a format whose own group has the rest.
void checkHostedEditorResizeAndSeveral(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);

// --- realtime and concurrency (hosted_realtime_checks.cpp) -------------------------------------
// realtime/quiet and realtime/changes: no allocation and no lock while processing, quietly
// and with every parameter (and the program) changed between blocks; `failFrom`: the
// strictness from which one fails rather than warns (0: always).
void checkHostedRealtime(const ValidationOptions& options, CheckLog& log, const HostedFactory& make, int failFrom);
// concurrency/values-while-processing: values and texts read on this (the UI) thread while
// an audio thread processes stay within their ranges and do not tear; afterwards the values
// are those the host set last. Where blocks carry changes, the audio thread changes the
// values throughout; `changesReadBack`: the UI thread then reads what the audio thread set
// (CLAP's get_value does; a VST 3 host tells the controller itself).
void checkHostedValuesWhileProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                                      bool changesReadBack = true);
// concurrency/changes-while-processing, for formats that take changes from any thread: a
// second thread changes every parameter while the audio thread processes; the output stays
// finite and the values read afterwards are the last ones set.
void checkHostedChangesWhileProcessing(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);

// --- bad audio (hosted_checks.cpp) ---------------------------------------------------------------
// bad-audio/denormals and bad-audio/non-finite: a quarter second of denormal or of
// non-finite input; no crash, finite output a second later.
void checkHostedBadAudio(const ValidationOptions& options, CheckLog& log,
                         const std::function<AudioBlock(const AudioBlock& input)>& renderFresh);
