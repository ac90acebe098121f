/*
 * Gives the effect tests a minimal host, a recording editor and stereo buffers with repeatable
 * contents. Tests build an effect on a host that answers only the version query, run it, then read
 * the buffers or the spy. The sample pattern has no random source, so exact comparisons hold on
 * each run.
 */
#pragma once

#include "vst2/grain_shift_effect.h"

#include <memory>
#include <utility>
#include <vector>

namespace test {

inline VstIntPtr VST_CALL hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline std::unique_ptr<GrainShiftEffect> newEffect() { return std::make_unique<GrainShiftEffect>(hostCallback); }

// Records what the effect tells its editor.
class SpyEditor : public AEffEditor {
public:
    explicit SpyEditor(AudioEffect* e) : AEffEditor(e) {}
    void postUpdate() override { ++postUpdates; }
    void setParameter(VstInt32 index, float value) override { calls.emplace_back(index, value); }
    int postUpdates = 0;
    std::vector<std::pair<VstInt32, float>> calls;
};

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
    float* ptrs[2];
    float** channels()
    {
        // Set afresh on each call because a copied Stereo would otherwise still point into the
        // vectors of its source.
        ptrs[0] = l.data();
        ptrs[1] = r.data();
        return ptrs;
    }
};

inline Stereo signal(size_t n)
{
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        // Stays from -0.3 to just under 0.3; i = 1 gives 919 / 1000 * 0.6 - 0.3 = 0.2514.
        s.l[i] = static_cast<float>(0.6 * ((i * 7919) % 1000) / 1000.0 - 0.3);
        s.r[i] = static_cast<float>(0.5 * ((i * 104729) % 997) / 997.0 - 0.25);
    }
    return s;
}

}  // namespace test
