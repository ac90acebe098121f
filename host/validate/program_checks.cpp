// Group 7, programs: select each, rename each, read the names back (current and indexed)
// within 24 bytes, cut a long name, copy one program over another, and a round trip through
// all programs in which each keeps its own values and name.
#include "host/validate/text_guard.h"
#include "host/validate/validation.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Reads a name through a guarded buffer and adds any breach of the text limit to the caller's
// list. The name query works on the current program, so the caller must select it first; there the
// index mainly serves the message.
std::string guardedName(Plugin& plugin, VstInt32 opcode, VstInt32 index, std::vector<std::string>& problems)
{
    GuardedText text;
    const VstIntPtr answer = plugin.dispatch(opcode, index, -1, text.data());
    if (const std::string problem = text.problem(textLimit(opcode)); !problem.empty())
        problems.push_back("opcode " + std::to_string(opcode) + " for program " + std::to_string(index) + ": " + problem);
    // An indexed query answered with 0 counts as having no name, whatever was written to the
    // buffer. The caller takes the empty string as a reason to skip the program, not as a failure.
    if (opcode == effGetProgramNameIndexed && answer == 0)
        return {};
    return text.text();
}

// Renames the current program, so setProgram has to come first.
void setName(Plugin& plugin, const std::string& name)
{
    GuardedText text;
    text.set(name);
    plugin.dispatch(effSetProgramName, 0, 0, text.data());
}

// With a tolerance of 0 this is plain equality. A NaN on either side makes the comparison false,
// so it is reported as a difference.
bool sameValue(float a, float b, double tolerance) { return std::fabs(static_cast<double>(a) - b) <= tolerance; }

}  // namespace

void checkPrograms(const ValidationOptions& options, CheckLog& log)
{
    Instance instance(options.plugin);
    Plugin& plugin = *instance;
    // Larger banks are tested on their first 128 programs: with 200, programs 128 to 199 are left
    // alone.
    const VstInt32 programs = std::min<VstInt32>(plugin.numPrograms(), 128);
    const VstInt32 parameters = plugin.numParameters();
    if (programs < 1) {
        log.skip("select", "the plug-in has no programs");
        return;
    }
    const double tolerance = options.strictness >= 8 ? 0.0 : 1e-6;

    std::vector<std::string> selection;
    // Counting down makes the first selection a real change when the plug-in starts on program 0,
    // and leaves program 0 current at the end.
    for (VstInt32 p = programs - 1; p >= 0; --p) {
        plugin.setProgram(p);
        if (plugin.currentProgram() != p)
            selection.push_back("after selecting program " + std::to_string(p) + " effGetProgram answers " +
                                std::to_string(plugin.currentProgram()));
    }
    log.expectNone("select", selection, "each of the " + std::to_string(programs) + " programs can be selected");

    std::vector<std::string> naming;
    bool indexed = false;
    for (VstInt32 p = 0; p < programs; ++p) {
        plugin.setProgram(p);
        const std::string name = "Validator " + std::to_string(p);
        setName(plugin, name);
        if (const std::string back = guardedName(plugin, effGetProgramName, p, naming); back != name)
            naming.push_back("program " + std::to_string(p) + " renamed \"" + name + "\" reads back \"" + back + "\"");
    }
    // Runs after all the renames and without selecting anything, so the last program stays
    // current. A plug-in with three programs that ignores the index would answer "Validator 2" for
    // program 0 and be reported.
    for (VstInt32 p = 0; p < programs; ++p) {
        const std::string back = guardedName(plugin, effGetProgramNameIndexed, p, naming);
        if (back.empty())
            continue;
        indexed = true;
        if (back != "Validator " + std::to_string(p))
            naming.push_back("effGetProgramNameIndexed gives \"" + back + "\" for program " + std::to_string(p));
    }
    plugin.setProgram(0);
    // The longest text that leaves room for the terminator. How far the plug-in cuts it is its own
    // choice and goes into the summary; only breaking the text limit adds a problem, so the name
    // must be read before the results are logged.
    setName(plugin, std::string(GuardedText::kSize - 1, 'n'));
    const std::string cut = guardedName(plugin, effGetProgramName, 0, naming);
    log.expectNone("names", naming,
                   std::string("renamed and read back") + (indexed ? ", also by index" : " (no indexed names)") +
                       "; a 1,023-character name comes back as " + std::to_string(cut.size()) + " characters");

    // Distinct seeded values and a name per program, then two rounds through all of them.
    std::mt19937 random(options.seed * 31u + 5u);
    // The generator is seeded from the options, so a failing run can be repeated with the same
    // values.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<float>> stored(static_cast<std::size_t>(programs));
    for (VstInt32 p = 0; p < programs; ++p) {
        plugin.setProgram(p);
        setName(plugin, "Trip " + std::to_string(p));
        for (VstInt32 i = 0; i < parameters; ++i) {
            const float value = unit(random);
            plugin.setParameter(i, value);
            // Keeps the value that was sent, not the one read back, so a parameter that rounds
            // beyond the tolerance is reported in the round trip.
            stored[static_cast<std::size_t>(p)].push_back(value);
        }
    }
    std::vector<std::string> trip;
    // Reading starts once every program has been filled, so programs that share storage show the
    // values of the last one written. The second round finds values that were changed by selecting
    // or reading in the first.
    for (int round = 0; round < 2; ++round)
        for (VstInt32 p = 0; p < programs; ++p) {
            plugin.setProgram(p);
            for (VstInt32 i = 0; i < parameters; ++i) {
                const float want = stored[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
                if (!sameValue(plugin.parameter(i), want, tolerance))
                    trip.push_back("program " + std::to_string(p) + ", " + parameterText(plugin, i) + ": " +
                                   floatText(plugin.parameter(i)) + " instead of " + floatText(want));
            }
            if (const std::string name = guardedName(plugin, effGetProgramName, p, trip); name != "Trip " + std::to_string(p))
                trip.push_back("program " + std::to_string(p) + " is named \"" + name + "\"");
        }
    log.expectNone("round-trip", trip,
                   std::to_string(programs) + " programs keep their " + std::to_string(parameters) +
                       " values and their names through two rounds");

    if (programs < 2) {
        log.skip("copy", "one program only");
        return;
    }
    // effCopyProgram copies from the current program to the index given, so the source has to be
    // selected first.
    plugin.setProgram(0);
    // The last program still holds its own random values and its own "Trip" name, so a copy that
    // claims success but does nothing shows up in the name even when there are no parameters.
    const VstInt32 destination = programs - 1;
    if (plugin.dispatch(effCopyProgram, destination) == 0) {
        log.skip("copy", "effCopyProgram is not supported");
        return;
    }
    std::vector<std::string> copying;
    // Must be tested before the destination is selected below, which would hide a change made by
    // the copy.
    if (plugin.currentProgram() != 0)
        copying.push_back("effCopyProgram changed the current program");
    plugin.setProgram(destination);
    for (VstInt32 i = 0; i < parameters; ++i) {
        // The copy is held against the values sent to program 0, not against what program 0 now
        // reads back.
        const float want = stored[0][static_cast<std::size_t>(i)];
        if (!sameValue(plugin.parameter(i), want, tolerance))
            copying.push_back("the copy's " + parameterText(plugin, i) + " is " + floatText(plugin.parameter(i)) +
                              " instead of " + floatText(want));
    }
    if (const std::string name = guardedName(plugin, effGetProgramName, destination, copying); name != "Trip 0")
        copying.push_back("the copy is named \"" + name + "\" instead of \"Trip 0\"");
    log.expectNone("copy", copying,
                   "program 0 copied over program " + std::to_string(destination) + " in values and name");
}
