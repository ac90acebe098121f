/*
 * Converts between a host's normalised values, plain values and text, and describes each parameter
 * to the host. Functions that take an ID first split off the effect parameters, which go to the
 * shared kit, and then handle the bypass and program selector here. Typed text becomes a plain
 * value and then a normalised one, while shown text goes the other way. Nothing is stored, so
 * calls may come in any order.
 */
#include "vst3/grain_shift_parameters.h"

#include "effect/parameter_text.h"
#include "vst3/vst3_text.h"

#include <algorithm>
#include <cmath>

namespace grain_shift_vst3 {

namespace {

// With eight programs this is 7: both the highest program number and the selector's step count.
constexpr vst3::int32 kLastProgram = kNumPrograms - 1;

}  // namespace

vst3::int32 stepCount(ParamID id)
{
    // The leading colons reach the kit's function; without them this function would call itself
    // without end.
    if (isEffectParameter(id))
        return ::stepCount(static_cast<std::int32_t>(id));
    if (id == kBypassId)
        return 1;
    if (id == kProgramId)
        return kLastProgram;
    return 0;
}

bool describeParameter(vst3::int32 index, vst3::ParameterInfo& info)
{
    if (index < 0 || index >= kNumVst3Parameters)
        return false;
    // Index and ID are the same number, and the range check above also keeps the table lookup
    // below in bounds.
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

// Exactly 0.5 counts as on; a NaN compares false and so reads as off.
bool bypassFrom(ParamValue normalised) { return normalised >= 0.5; }

vst3::int32 programFrom(ParamValue normalised)
{
    // Written as a negated comparison so that NaN, like zero and negative values, gives program 0
    // and never reaches the cast.
    if (!(normalised > 0.0))
        return 0;
    // Splits 0 to 1 into eight equal spans: 0.43 * 8 = 3.44 gives program 3. At 1.0 the product is
    // 8, which the minimum brings back to 7.
    const double step = std::floor(normalised * (kLastProgram + 1));
    return static_cast<vst3::int32>(std::min<double>(step, kLastProgram));
}

ParamValue programToNormalised(vst3::int32 program)
{
    // Divides by 7, not 8, so that the last program lands on 1.0. Program 3 becomes 3/7, about
    // 0.429, which programFrom turns back into 3.
    return static_cast<ParamValue>(std::clamp(program, 0, kLastProgram)) / kLastProgram;
}

double toPlain(ParamID id, ParamValue normalised)
{
    if (isEffectParameter(id)) {
        const auto index = static_cast<std::int32_t>(id);
        // The double is narrowed to float before the mapping, so the plain value shown comes from
        // the same input precision as the sound.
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
    // The self-comparison is false only for NaN, which would pass through clamp and give lround no
    // valid result. Other values are clamped first and then rounded: 2.6 becomes program 3, and 12
    // becomes 7.
    if (id == kProgramId)
        return plain == plain ? programToNormalised(static_cast<vst3::int32>(std::lround(
                                    std::clamp(plain, 0.0, static_cast<double>(kLastProgram)))))
                              : 0.0;
    return 0.0;
}

// For the bypass, the program or an unknown ID the buffer is left untouched, so the caller must
// not read it as a result.
void effectValueText(ParamID id, ParamValue normalised, char* text, int capacity)
{
    if (isEffectParameter(id))
        formatValueText(static_cast<std::int32_t>(id), toPlain(id, normalised), text, capacity);
}

const char* bypassText(ParamValue normalised) { return switchText(bypassFrom(normalised)); }

bool parseValueText(ParamID id, const std::string& text, ParamValue& normalised)
{
    if (isEffectParameter(id)) {
        const auto index = static_cast<std::int32_t>(id);
        double physical = 0.0;
        // The kit writes into a local, so a failed parse leaves the caller's normalised value as
        // it was.
        if (!::parseValueText(index, text, physical))
            return false;
        normalised = toNormalised(index, physical);
        return true;
    }
    // Bypass text that is not a switch word falls through to the number parser, where fromPlain
    // applies the 0.5 threshold: 0.3 gives off.
    bool on = false;
    if (id == kBypassId && parseSwitchText(text, on)) {
        normalised = on ? 1.0 : 0.0;
        return true;
    }
    double number = 0.0;
    // Effect IDs have returned by now, so only the bypass and the program get past this check.
    if (!isKnownParameter(id) || !parseNumberText(text, number))
        return false;
    normalised = fromPlain(id, number);
    return true;
}

}  // namespace grain_shift_vst3
