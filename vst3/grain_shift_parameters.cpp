#include "vst3/grain_shift_parameters.h"

#include "effect/grain_shift_core.h"
#include "vst3/vst3_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace grain_shift_vst3 {

namespace {

constexpr vst3::int32 kLastProgram = kNumPrograms - 1;

// The engine's value of a physical one, as the core hands it on: counts and indices as
// integers.
double engineValue(std::int32_t index, double physical)
{
    return kParameters[index].integer ? static_cast<double>(toEngineInteger(physical)) : physical;
}

std::string lowerTrimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string out = text.substr(begin, end - begin);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool sameWords(const std::string& typed, const char* word)
{
    return word && *word && typed == lowerTrimmed(word);
}

// A number at the start of text and what follows it (trimmed, lower case). Locale-free: a
// host's locale may want a decimal comma, the text field does not.
bool leadingNumber(const std::string& text, double& number, std::string& rest)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || !std::isfinite(number))
        return false;
    rest = lowerTrimmed(std::string(end, last));
    return true;
}

}  // namespace

vst3::int32 stepCount(ParamID id)
{
    switch (id) {
    case kNumVoices: return 4;   // 0, 2, 4, 6, 8 voices
    case kWindow: return 9;      // indices 1 to 10
    case kCoarse: return 48;     // -24 to +24 semitones
    case kBypassId: return 1;
    case kProgramId: return kLastProgram;
    default: return 0;
    }
}

bool describeParameter(vst3::int32 index, vst3::ParameterInfo& info)
{
    if (index < 0 || index >= kNumVst3Parameters)
        return false;
    const ParamID id = static_cast<ParamID>(index);
    info = {};
    info.id = id;
    info.stepCount = stepCount(id);
    info.unitId = vst3::kRootUnitId;
    if (isEffectParameter(id)) {
        const ParameterInfo& facts = kParameters[index];
        vst3::copyToUtf16(info.title, 128, facts.name);
        vst3::copyToUtf16(info.shortTitle, 128, facts.name);
        vst3::copyToUtf16(info.units, 128, facts.label);
        info.defaultNormalizedValue = facts.startValue;
        info.flags = vst3::ParameterInfo::kCanAutomate;
    } else if (id == kBypassId) {
        vst3::copyToUtf16(info.title, 128, "Bypass");
        vst3::copyToUtf16(info.shortTitle, 128, "Bypass");
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsBypass |
                     vst3::ParameterInfo::kIsList;
    } else {
        vst3::copyToUtf16(info.title, 128, "Program");
        vst3::copyToUtf16(info.shortTitle, 128, "Program");
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsProgramChange |
                     vst3::ParameterInfo::kIsList;
    }
    return true;
}

bool bypassFrom(ParamValue normalised) { return normalised >= 0.5; }

vst3::int32 programFrom(ParamValue normalised)
{
    if (!(normalised > 0.0))
        return 0;
    const double step = std::floor(normalised * (kLastProgram + 1));
    return static_cast<vst3::int32>(std::min<double>(step, kLastProgram));
}

ParamValue programToNormalised(vst3::int32 program)
{
    return static_cast<ParamValue>(std::clamp(program, 0, kLastProgram)) / kLastProgram;
}

double toPlain(ParamID id, ParamValue normalised)
{
    if (isEffectParameter(id)) {
        const auto index = static_cast<std::int32_t>(id);
        return engineValue(index, toPhysical(index, hostFloat(normalised)));
    }
    if (id == kBypassId)
        return bypassFrom(normalised) ? 1.0 : 0.0;
    if (id == kProgramId)
        return programFrom(normalised);
    return 0.0;
}

ParamValue fromPlain(ParamID id, double plain)
{
    if (isEffectParameter(id))
        return toNormalised(static_cast<std::int32_t>(id), plain);
    if (id == kBypassId)
        return plain >= 0.5 ? 1.0 : 0.0;
    if (id == kProgramId)
        return plain == plain ? programToNormalised(static_cast<vst3::int32>(std::lround(
                                    std::clamp(plain, 0.0, static_cast<double>(kLastProgram)))))
                              : 0.0;
    return 0.0;
}

void effectValueText(ParamID id, ParamValue normalised, char* text)
{
    if (isEffectParameter(id))
        GrainShiftCore::formatValue(static_cast<float>(toPlain(id, normalised)), text);
}

const char* bypassText(ParamValue normalised) { return bypassFrom(normalised) ? "On" : "Off"; }

bool parseValueText(ParamID id, const std::string& text, ParamValue& normalised)
{
    const std::string typed = lowerTrimmed(text);
    if (id == kWindow && (typed == "triangle" || typed == "cos^2")) {
        normalised = fromPlain(id, typed == "triangle" ? kTriangleWindow : kSquaredCosineWindow);
        return true;
    }
    if (id == kBypassId && (typed == "on" || typed == "off")) {
        normalised = typed == "on" ? 1.0 : 0.0;
        return true;
    }
    double number = 0.0;
    std::string rest;
    if (!isKnownParameter(id) || !leadingNumber(typed, number, rest))
        return false;
    if (!rest.empty()) {
        if (!isEffectParameter(id))
            return false;
        const ParameterInfo& facts = kParameters[id];
        if (!sameWords(rest, facts.label) && !sameWords(rest, facts.unit))
            return false;
    }
    normalised = fromPlain(id, number);
    return true;
}

}  // namespace grain_shift_vst3
