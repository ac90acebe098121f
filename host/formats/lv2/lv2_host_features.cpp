/*
 * Builds the feature list an LV2 plug-in receives at instantiation, and answers beforehand whether
 * a required feature or option can be met. The constructor fills the parts that stay fixed; list
 * fills in the rate and block sizes for each call. The result points into this object's own
 * members, so it must outlive the plug-in's use of it.
 */
#include "host/formats/lv2/lv2_host_features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/worker/worker.h>

#include <cstdarg>
#include <cstdio>

namespace {

// The message type is ignored, so errors and traces print alike.
int logPrintf(LV2_Log_Handle, LV2_URID, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return n;
}

}  // namespace

Lv2HostFeatures::Lv2HostFeatures(UridMap& map) : urids(map)
{
    log.handle = nullptr;
    log.printf = logPrintf;
    log.vprintf = [](LV2_Log_Handle, LV2_URID, const char* format, va_list arguments) {
        return std::vfprintf(stderr, format, arguments);
    };
    unmapFeature = {LV2_URID__unmap, &urids.unmap};
    logFeature = {LV2_LOG__log, &log};
    // This feature has no data; its presence is the whole message.
    boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
}

bool Lv2HostFeatures::supports(const std::string& feature)
{
    return feature == LV2_URID__map || feature == LV2_URID__unmap || feature == LV2_LOG__log ||
           feature == LV2_OPTIONS__options || feature == LV2_BUF_SIZE__boundedBlockLength ||
           feature == LV2_CORE__hardRTCapable || feature == LV2_CORE__isLive || feature == LV2_WORKER__schedule;
}

// Must name the same keys that list puts into options.
bool Lv2HostFeatures::givesOption(const std::string& option)
{
    return option == LV2_PARAMETERS__sampleRate || option == LV2_BUF_SIZE__minBlockLength ||
           option == LV2_BUF_SIZE__maxBlockLength || option == LV2_BUF_SIZE__nominalBlockLength ||
           option == LV2_BUF_SIZE__sequenceSize;
}

const LV2_Feature* const* Lv2HostFeatures::list(double sampleRate, int maxBlockFrames)
{
    rate = static_cast<float>(sampleRate);
    // A block size of zero or less falls back to 4096.
    maxBlock = nominalBlock = maxBlockFrames > 0 ? maxBlockFrames : 4096;
    const LV2_URID intType = urids.id(LV2_ATOM__Int);
    const auto option = [&](const char* key, LV2_URID type, const void* value) {
        // One size serves both types, as the float rate takes four bytes like the integers. The
        // value is a pointer to a member, not a copy.
        return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.id(key), sizeof(std::int32_t), type, value};
    };
    options = {
        option(LV2_PARAMETERS__sampleRate, urids.id(LV2_ATOM__Float), &rate),
        option(LV2_BUF_SIZE__minBlockLength, intType, &minBlock),
        option(LV2_BUF_SIZE__maxBlockLength, intType, &maxBlock),
        option(LV2_BUF_SIZE__nominalBlockLength, intType, &nominalBlock),
        option(LV2_BUF_SIZE__sequenceSize, intType, &sequenceSize),
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Taken after the assignment above, which may move the vector's storage.
    optionsFeature = {LV2_OPTIONS__options, options.data()};
    features = {&urids.feature, &unmapFeature, &logFeature, &optionsFeature,
                &boundedFeature, scheduler.scheduleFeature(), nullptr};
    return features.data();
}
