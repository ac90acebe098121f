// Checks whose rule is the same in every format, written against the format-neutral
// HostedPlugin: a group of a format calls them with a way to make fresh instances of the
// plug-in. The format's own groups keep what differs (entry points, bundle data, state calls).
#pragma once

#include "host/formats/hosted_plugin.h"
#include "host/validate/validation.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

using HostedFactory = std::function<std::unique_ptr<HostedPlugin>()>;

constexpr double kHostedRate = 44100.0;

// Fresh instances of the plug-in the options name, in whatever format it is; the factory's
// host context serves them all, so none may outlive the factory.
HostedFactory hostedFactory(const ValidationOptions& options);

// Runs `frames` frames of `input` (as many channels as the plug-in's inputs) through the
// plug-in in blocks of `block`, prepared at 44.1 kHz for that block size, started before and
// stopped after. Outputs start as NaN, so samples left unwritten show. In place, the
// outputs are the inputs' buffers (as many inputs as outputs). Plain floating-point mode.
AudioBlock renderHosted(HostedPlugin& plugin, const AudioBlock& input, std::size_t frames, std::size_t block,
                        bool inPlace = false);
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
// lifecycle/instances: instances made and freed in turn, and two alive and processing at
// once, each sounding as a lone instance does.
void checkHostedInstances(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// processing/block-sizes and processing/in-place (unless `inPlaceAllowed` is false).
void checkHostedBlockSizes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make,
                           bool inPlaceAllowed);
// ports/extremes: every parameter alone at either end of its range, all at once at either
// end, and (from the strict level) values beyond the range: output finite, no crash.
void checkHostedExtremes(const ValidationOptions& options, CheckLog& log, const HostedFactory& make);
// realtime/process: no allocation and no lock while processing with changing parameters;
// `failFrom`: the strictness from which one fails rather than warns.
void checkHostedRealtime(const ValidationOptions& options, CheckLog& log, const HostedFactory& make, int failFrom);
// bad-audio/denormals and bad-audio/non-finite: a quarter second of denormal or of
// non-finite input; no crash, finite output a second later.
void checkHostedBadAudio(const ValidationOptions& options, CheckLog& log,
                         const std::function<AudioBlock(const AudioBlock& input)>& renderFresh);
