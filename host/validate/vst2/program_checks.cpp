// Group 7, programs: select each, rename each, read the names back (current and indexed)
// within 24 bytes, cut a long name, copy one program over another, and a round trip through
// all programs in which each keeps its own values and name.
#include "host/validate/text_guard.h"
#include "host/validate/validation.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Reads a program name into a guarded buffer and files what judgeText finds there. The text is
// judged before the answer is looked at, so a plug-in that answers 0 and still writes is judged
// too. effGetProgramName reads the current program, so callers select it first; the index matters
// only to the indexed opcode and in the finding's text.
std::string guardedName(Vst2Plugin& plugin, VstInt32 opcode, VstInt32 index, Findings& findings)
{
    GuardedText text;
    const VstIntPtr answer = plugin.dispatch(opcode, index, -1, text.data());
    judgeText(findings, text, opcode, textLimit(opcode),
              "opcode " + std::to_string(opcode) + " for program " + std::to_string(index));
    // An answer of 0 counts as having no indexed name; the empty string tells the caller to pass
    // over this program. The answer to effGetProgramName is not used.
    if (opcode == effGetProgramNameIndexed && answer == 0)
        return {};
    return text.text();
}

// Renames the current program, so setProgram must come first. The plug-in gets a writable pointer
// into the guarded buffer, not the memory of the caller's string.
void setName(Vst2Plugin& plugin, const std::string& name)
{
    GuardedText text;
    text.set(name);
    plugin.dispatch(effSetProgramName, 0, 0, text.data());
}

// A tolerance of 0 asks for equal values. A NaN on either side makes the comparison false and so
// counts as different.
bool sameValue(float a, float b, double tolerance) { return std::fabs(static_cast<double>(a) - b) <= tolerance; }

// The text is not judged here; it only serves to compare what a parameter shows before and after a
// restore.
std::string display(Vst2Plugin& plugin, VstInt32 index)
{
    GuardedText text;
    plugin.dispatch(effGetParamDisplay, index, 0, text.data());
    return text.text();
}

// One program as a host saves it without chunks: the values read back and the texts shown.
struct SavedProgram {
    // Both vectors are indexed by parameter number and filled together, so shown[i] is the text
    // for values[i].
    std::vector<float> values;
    std::vector<std::string> shown;
};

SavedProgram save(Vst2Plugin& plugin)
{
    SavedProgram saved;
    for (VstInt32 i = 0; i < plugin.numParameters(); ++i) {
        saved.values.push_back(plugin.parameter(i));
        saved.shown.push_back(display(plugin, i));
    }
    return saved;
}

}  // namespace

// Runs on one instance from start to end, so each part starts from what the part before left: the
// round trip overwrites the names given here first, and the copy check relies on the values and
// names the round trip stored for program 0.
void checkPrograms(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    Vst2Plugin& plugin = *instance;
    // The cap bounds the run: of 1,000 programs the first 128 are checked, and the copy then goes
    // to program 127.
    const VstInt32 programs = std::min<VstInt32>(plugin.numPrograms(), 128);
    const VstInt32 parameters = plugin.numParameters();
    if (programs < 1) {
        log.skip("select", "the plug-in has no programs");
        return;
    }
    const double tolerance = options.strictness >= 8 ? 0.0 : 1e-6;

    // A program number read back wrong shows in the host's program list, not in the sound.
    Findings selection(options.strictness);
    // Counts down, so the loop ends on program 0: three programs are selected as 2, 1, 0.
    for (VstInt32 p = programs - 1; p >= 0; --p) {
        plugin.setProgram(p);
        if (plugin.currentProgram() != p)
            selection.departure(kStrictFrom, "after selecting program " + std::to_string(p) +
                                                 " effGetProgram answers " + std::to_string(plugin.currentProgram()));
    }
    log.judge("select", selection, "each of the " + std::to_string(programs) + " programs can be selected");

    // A plug-in that keeps its own program names and ignores a rename only disappoints.
    Findings naming(options.strictness);
    bool indexed = false;
    for (VstInt32 p = 0; p < programs; ++p) {
        plugin.setProgram(p);
        const std::string name = "Validator " + std::to_string(p);
        setName(plugin, name);
        if (const std::string back = guardedName(plugin, effGetProgramName, p, naming); back != name)
            naming.departure(kStrictFrom, "program " + std::to_string(p) + " renamed \"" + name + "\" reads back \"" +
                                              back + "\"");
    }
    // Reads by index without selecting, while the last program is current. A plug-in that gives
    // the current name for any index is found out: with 4 programs, index 0 would answer
    // "Validator 3".
    for (VstInt32 p = 0; p < programs; ++p) {
        const std::string back = guardedName(plugin, effGetProgramNameIndexed, p, naming);
        if (back.empty())
            continue;
        indexed = true;
        if (back != "Validator " + std::to_string(p))
            naming.departure(kStrictFrom,
                             "effGetProgramNameIndexed gives \"" + back + "\" for program " + std::to_string(p));
    }
    plugin.setProgram(0);
    setName(plugin, std::string(GuardedText::kSize - 1, 'n'));
    const std::string cut = guardedName(plugin, effGetProgramName, 0, naming);
    log.judge("names", naming,
                   std::string("renamed and read back") + (indexed ? ", also by index" : " (no indexed names)") +
                       "; a 1,023-character name comes back as " + std::to_string(cut.size()) + " characters");

    // Distinct seeded values and a name per program, saved as a host saves them (what it
    // reads back, which stepped parameters snap), then two rounds through all of them.
    std::mt19937 random(options.seed * 31u + 5u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<SavedProgram> stored(static_cast<std::size_t>(programs));
    std::vector<std::string> names(static_cast<std::size_t>(programs));
    Findings trip(options.strictness);
    // A plug-in that hands hosts its state as a chunk is saved and restored through it; its
    // programs may be presets that forget edits.
    const bool chunks = (instance.effect().flags & effFlagsProgramChunks) != 0;
    // Sorts a lost value or name: a defect for a plug-in without chunks, a departure from
    // kStrictFrom for one with them.
    auto lost = [&](std::string text) {
        if (chunks)
            trip.departure(kStrictFrom, text + " (hosts keep this plug-in's state as a chunk)");
        else
            trip.defect(std::move(text));
    };
    for (VstInt32 p = 0; p < programs; ++p) {
        plugin.setProgram(p);
        setName(plugin, "Trip " + std::to_string(p));
        // Keeps the name as read back, not as sent, so a plug-in that cuts or ignores names is
        // held only to what it showed itself.
        names[static_cast<std::size_t>(p)] = guardedName(plugin, effGetProgramName, p, trip);
        for (VstInt32 i = 0; i < parameters; ++i)
            plugin.setParameter(i, unit(random));
        // Saved after the last parameter is set, so if setting one parameter moves another, the
        // stored values already include it.
        stored[static_cast<std::size_t>(p)] = save(plugin);
    }
    // The first round visits the programs after all of them were written, which exposes programs
    // that share storage; the second exposes values lost by leaving a program and coming back.
    for (int round = 0; round < 2; ++round)
        for (VstInt32 p = 0; p < programs; ++p) {
            plugin.setProgram(p);
            const SavedProgram& want = stored[static_cast<std::size_t>(p)];
            for (VstInt32 i = 0; i < parameters; ++i) {
                const float value = plugin.parameter(i);
                if (!sameValue(value, want.values[static_cast<std::size_t>(i)], tolerance))
                    lost("program " + std::to_string(p) + ", " + parameterText(plugin, i) + ": " +
                                floatText(value) + " instead of " + floatText(want.values[static_cast<std::size_t>(i)]));
            }
            const std::string& wanted = names[static_cast<std::size_t>(p)];
            if (const std::string name = guardedName(plugin, effGetProgramName, p, trip); name != wanted)
                lost("program " + std::to_string(p) + " is named \"" + name + "\" instead of \"" + wanted + "\"");
        }
    // Restoring the saved values gives the programs as they were shown.
    for (VstInt32 p = 0; p < programs; ++p) {
        plugin.setProgram(p);
        const SavedProgram& want = stored[static_cast<std::size_t>(p)];
        // All values are written before any text is read, because a text may depend on another
        // parameter.
        for (VstInt32 i = 0; i < parameters; ++i)
            plugin.setParameter(i, want.values[static_cast<std::size_t>(i)]);
        for (VstInt32 i = 0; i < parameters; ++i)
            if (const std::string shown = display(plugin, i); shown != want.shown[static_cast<std::size_t>(i)])
                lost("program " + std::to_string(p) + ", " + parameterText(plugin, i) +
                            " restored from the value read back shows \"" + shown + "\" instead of \"" +
                            want.shown[static_cast<std::size_t>(i)] + "\"");
    }
    log.judge("round-trip", trip,
              std::to_string(programs) + " programs keep their " + std::to_string(parameters) +
                  " values and their names through two rounds, and restore from the values read back");

    if (programs < 2) {
        log.skip("copy", "one program only");
        return;
    }
    // effCopyProgram copies the current program to the one given by index, so program 0 has to be
    // selected first.
    plugin.setProgram(0);
    const VstInt32 destination = programs - 1;
    if (plugin.dispatch(effCopyProgram, destination) == 0) {
        log.skip("copy", "effCopyProgram is not supported");
        return;
    }
    Findings copying(options.strictness);
    // Has to be asked before the destination is selected for reading the copy.
    if (plugin.currentProgram() != 0)
        copying.defect("effCopyProgram changed the current program");
    plugin.setProgram(destination);
    for (VstInt32 i = 0; i < parameters; ++i) {
        // The destination held its own seeded values and was renamed with its own number, so a
        // call that claims success but copies nothing shows up here.
        const float want = stored[0].values[static_cast<std::size_t>(i)];
        if (!sameValue(plugin.parameter(i), want, tolerance))
            copying.defect("the copy's " + parameterText(plugin, i) + " is " + floatText(plugin.parameter(i)) +
                              " instead of " + floatText(want));
    }
    if (const std::string name = guardedName(plugin, effGetProgramName, destination, copying); name != names[0])
        copying.defect("the copy is named \"" + name + "\" instead of \"" + names[0] + "\"");
    log.judge("copy", copying,
                   "program 0 copied over program " + std::to_string(destination) + " in values and name");
}
