// The parameters as a host sees them through the controller: titles, units, steps and flags,
// plain values that survive a host's float, the editor's value texts and what a user may type.
#include "vst3_fixture.h"

#include "effect/grain_shift_program.h"
#include "effect/parameters.h"
#include "vst3/vst3_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vst3_test {
namespace {

// Each test gets its own fresh instance, so a program or value set in one test cannot leak into
// the next. The helpers go through the controller with normalised values from 0 to 1, while the
// expectations are mostly texts or plain values.
class Vst3Parameters : public ::testing::Test {
protected:
    std::unique_ptr<HostedInstance> instance = makeInstance();
    // Borrowed from the instance and read in its initialiser, so it has to stay declared after it:
    // members are initialised in declaration order.
    IEditController* controller = instance->controller();

    std::string text(ParamID id, double value) { return instance->parameterText(id, value); }
    // True only when the controller reports kResultOk. Whatever it writes goes straight into
    // value, which lets a test see whether a refused text touched it.
    bool parse(ParamID id, const char* typed, double& value)
    {
        String128 field{};
        copyToUtf16(field, 128, typed);
        return controller->getParamValueByString(id, field, &value) == kResultOk;
    }
};

TEST_F(Vst3Parameters, DescribesEveryParameterUnderItsIndex)
{
    // The two extra entries follow the effect's own parameters: the bypass at kNumParameters and
    // the program at kNumParameters + 1. The other tests address them by these ids.
    ASSERT_EQ(instance->parameterCount(), kNumParameters + 2);
    for (int i = 0; i < kNumParameters; ++i) {
        const vst3::ParameterInfo info = instance->parameterInfo(i);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(fromUtf16(info.title), kParameters[i].name);
        EXPECT_EQ(fromUtf16(info.units), kParameters[i].label);
        EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate) << kParameters[i].name;
        EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(kParameters[i].startValue));
    }
    // A step count is one less than the number of values: voices 0, 2, 4, 6, 8 make 4 steps,
    // windows 1 to 10 make 9, and -24 to 24 semitones make 48. Zero marks a continuous parameter.
    EXPECT_EQ(instance->parameterInfo(kNumVoices).stepCount, 4);
    EXPECT_EQ(instance->parameterInfo(kWindow).stepCount, 9);
    EXPECT_EQ(instance->parameterInfo(kCoarse).stepCount, 48);
    EXPECT_EQ(instance->parameterInfo(kFine).stepCount, 0);

    const vst3::ParameterInfo bypass = instance->parameterInfo(kNumParameters);
    EXPECT_TRUE(bypass.flags & vst3::ParameterInfo::kIsBypass);
    EXPECT_TRUE(bypass.flags & vst3::ParameterInfo::kCanAutomate);
    EXPECT_EQ(bypass.stepCount, 1);
    const vst3::ParameterInfo program = instance->parameterInfo(kNumParameters + 1);
    EXPECT_TRUE(program.flags & vst3::ParameterInfo::kIsProgramChange);
    // With eight programs this is 7 steps, so program p sits at p / 7, which is why the later
    // tests select program 1 with 1.0 / 7.0.
    EXPECT_EQ(program.stepCount, kNumPrograms - 1);
    EXPECT_EQ(instance->programParameter(), program.id);
    vst3::ParameterInfo none{};
    EXPECT_EQ(controller->getParameterInfo(kNumParameters + 2, &none), kInvalidArgument);
}

// A plain value made normalised, stored by the host as a float and sent back gives the same
// plain value: for every value of every discrete parameter (Coarse 7 is (7 + 24.5) / 48).
TEST_F(Vst3Parameters, PlainValuesSurviveAFloatRoundTrip)
{
    // Plain bounds and spacing of one discrete parameter. Voices move in twos, so odd counts are
    // not tried.
    struct Range {
        int index;
        int first, last, step;
    };
    for (const Range r : {Range{kNumVoices, 0, 8, 2}, Range{kWindow, 1, 10, 1}, Range{kCoarse, -24, 24, 1}}) {
        for (int plain = r.first; plain <= r.last; plain += r.step) {
            const double normalised = controller->plainParamToNormalized(r.index, plain);
            const float stored = static_cast<float>(normalised);
            // Compared exactly, since a discrete value has to land on its whole number. Coarse 7
            // becomes 31.5 / 48 = 0.65625, the middle of its step, so the rounding to float cannot
            // push it into a neighbour.
            EXPECT_EQ(controller->normalizedParamToPlain(r.index, stored), plain) << kParameters[r.index].name;
        }
    }
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kCoarse, 7), (7 + 24.5) / 48);
    // A continuous value keeps the float's rounding error, hence a tolerance here instead of
    // equality.
    EXPECT_NEAR(controller->normalizedParamToPlain(kGrainSize, controller->plainParamToNormalized(kGrainSize, 45)),
                45.0, 1e-4);
    // The half-step formula would put 24 at 48.5 / 48, above 1, so the top semitone has to come
    // back from 1.0 itself.
    EXPECT_EQ(controller->normalizedParamToPlain(kCoarse, 1.0), 24.0);
    EXPECT_EQ(controller->normalizedParamToPlain(kFine, 0.0), -100.0);
    // Plain values beyond the range are clamped into it.
    EXPECT_EQ(controller->plainParamToNormalized(kCoarse, 99), 1.0);
    EXPECT_EQ(controller->plainParamToNormalized(kGrainSize, -5), 0.0);
}

// The texts are the editor's (the kit's value texts), the bypass and program their own.
TEST_F(Vst3Parameters, ValueTextsAreTheEditorTexts)
{
    struct Case {
        ParamID id;
        double value;
        const char* expected;
    };
    // Values between steps show how each text is chosen. Coarse 0.49 is 23.52 steps up from -24,
    // or -0.48, and shows the lower semitone, -1. Fine 0.498 is -0.4 cents and shows "0 ct"
    // without a minus sign. Grain size 0.1 is 1 + 0.1 * 299 = 30.9 ms. Window shows "triangle" at
    // both 0.0 and 0.5, so a text does not always identify one value.
    const Case cases[] = {
        {kNumVoices, 0.2, "2"},         {kNumVoices, 1.0, "8"},        {kGrainSize, 0.1, "30.9 ms"},
        {kGrainSize, 1.0, "300.0 ms"},  {kWindow, 0.0, "triangle"},    {kWindow, 0.12, "cos^2"},
        {kWindow, 0.5, "triangle"},     {kCoarse, 0.65, "7 st"},       {kCoarse, 0.49, "-1 st"},
        {kFine, 0.25, "-50 ct"},        {kFine, 0.498, "0 ct"},        {kFeedback, 0.75, "50.0 %"},
        {kDryWet, 0.25, "75 / 25"},     {kSpread, 0.75, "50.0 %"},     {kNumParameters, 1.0, "On"},
        {kNumParameters, 0.2, "Off"},   {kNumParameters + 1, 0.0, "Init"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id, c.value), c.expected) << c.id << " at " << c.value;
    // No text for what is not a normalised value.
    for (double v : {-0.5, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        String128 field{};
        // NaN needs its own case because it compares false with both bounds, so a check for "below
        // 0 or above 1" would let it through.
        EXPECT_EQ(controller->getParamStringByValue(kGrainSize, v, field), kInvalidArgument) << v;
    }
}

// Every text shown, typed back in, gives a value that shows the same text.
TEST_F(Vst3Parameters, ShownTextsReadBack)
{
    for (int i = 0; i < kNumParameters; ++i) {
        // 1.0 / 64 is exact in binary, so the sum carries no error and the loop ends exactly on
        // 1.0, covering both ends of the range.
        for (double v = 0.0; v <= 1.0; v += 1.0 / 64) {
            const std::string shown = text(i, v);
            // Starts outside the normalised range, so a success that wrote nothing could not pass
            // for a parsed value.
            double parsed = -1.0;
            ASSERT_TRUE(parse(i, shown.c_str(), parsed)) << kParameters[i].name << " \"" << shown << "\"";
            // Texts are compared, not values: rounding in the text loses digits, and a window name
            // shared by several steps reads back as just one of them.
            EXPECT_EQ(text(i, parsed), shown) << kParameters[i].name << " at " << v;
        }
    }
}

TEST_F(Vst3Parameters, TypedTextsInTheParametersUnits)
{
    struct Case {
        int index;
        const char* typed;
        double plain;
    };
    // A number may stand alone or carry its unit, with a leading space or plus sign. Window takes
    // a number or a name in either case, and "Triangle" gives the first window of that name. A
    // number beyond the range is clamped, not refused: 1000 ms becomes 300.
    const Case accepted[] = {
        {kCoarse, "7", 7},           {kCoarse, "-24", -24},       {kCoarse, " 12 semitone", 12},
        {kCoarse, "7 semitones", 7}, {kGrainSize, "45", 45},       {kGrainSize, "45 ms", 45},
        {kGrainSize, "+120.5", 120.5}, {kWindow, "cos^2", 2},      {kWindow, "Triangle", 1},
        {kWindow, "2", 2},           {kNumVoices, "6", 6},
        {kFine, "-33.5", -33.5},     {kFeedback, "50 %", 50},     {kDryWet, "25 % wet", 25},
        {kSpread, "0.25", 0.25},     {kGrainSize, "1000", 300},
    };
    for (const Case& c : accepted) {
        double normalised = -1.0;
        ASSERT_TRUE(parse(c.index, c.typed, normalised)) << c.typed;
        // The parsed result is normalised, so it is turned back into a plain value before the
        // comparison.
        EXPECT_NEAR(controller->normalizedParamToPlain(c.index, normalised), c.plain, 1e-4)
            << kParameters[c.index].name << " \"" << c.typed << "\"";
    }
    // Words after the number count too: "45 s" has the wrong unit, and "50 % dry" fails for
    // feedback although "25 % wet" is accepted for dry/wet. "1e999" overflows a double, and "nan"
    // and "inf" are refused although standard number parsers read them.
    const std::pair<int, const char*> refused[] = {
        {kCoarse, "seven"}, {kCoarse, ""}, {kGrainSize, "45 s"}, {kWindow, "sine"},
        {kFine, "nan"},     {kFine, "inf"}, {kDryWet, "1e999"},  {kFeedback, "50 % dry"},
    };
    for (auto [index, typed] : refused) {
        // A refused text must leave the caller's value alone, which the check for 0.5 below
        // confirms.
        double normalised = 0.5;
        EXPECT_FALSE(parse(index, typed, normalised)) << kParameters[index].name << " \"" << typed << "\"";
        EXPECT_EQ(normalised, 0.5);
    }
    double v = 0;
    EXPECT_TRUE(parse(kNumParameters, "on", v));
    EXPECT_EQ(v, 1.0);
    // Every program of a fresh instance is called "Init", so the name resolves to the first one,
    // at 0.0.
    EXPECT_TRUE(parse(kNumParameters + 1, "Init", v));
    EXPECT_EQ(v, 0.0);
}

// Selecting a program through the controller shows its values at once and never calls the
// host back (a host holding a lock there would deadlock).
TEST_F(Vst3Parameters, ProgramChangeShowsTheProgramWithoutCallingTheHost)
{
    ASSERT_EQ(controller->setParamNormalized(kNumParameters + 1, 1.0 / 7.0), kResultOk);
    EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(kNumVoices)), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(kGrainSize)), 0.05f);
    // 0.75 is exact in a float, so equality holds whichever precision keeps it.
    ASSERT_EQ(controller->setParamNormalized(kCoarse, 0.75), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(kCoarse), 0.75);
    EXPECT_EQ(controller->setParamNormalized(99, 0.5), kInvalidArgument);
    // A normalised value out of range is refused here, unlike a plain value, which the conversion
    // clamps.
    EXPECT_EQ(controller->setParamNormalized(kCoarse, 2.0), kInvalidArgument);
    EXPECT_TRUE(instance->handler().events.empty());
}

// Values that change behind the host's back (a program selected, a state loaded) reach it as
// the output changes of the next block, for hosts that give the plug-in no run loop for a
// restartComponent; a block without news tells nothing.
TEST_F(Vst3Parameters, ValuesChangedBehindTheHostsBackReachItInTheNextBlock)
{
    using Announced = std::vector<std::pair<ParamID, ParamValue>>;
    // The changes expected after selecting a program: every effect parameter in index order.
    // Program 0 holds the start values, the others those of a default GrainShiftProgram. The
    // program parameter itself is left out, as the host has just set it.
    const auto programValues = [&](int program) {
        Announced values;
        for (int i = 0; i < kNumParameters; ++i)
            values.emplace_back(i, static_cast<double>(GrainShiftProgram().values[i]));
        if (program == 0)
            for (int i = 0; i < kNumParameters; ++i)
                values[i].second = kParameters[i].startValue;
        return values;
    };
    instance->setup(44100.0, 64);
    instance->start();
    const Stereo input = testSignal(64);
    Stereo output = input;
    const float* in[2] = {input.left.data(), input.right.data()};
    float* out[2] = {output.left.data(), output.right.data()};
    const auto block = [&](ParameterChanges* changes) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_EQ(instance->process(in, out, 64, changes), kResultOk);
        return instance->announcedChanges();
    };

    EXPECT_EQ(block(nullptr), Announced{}) << "nothing new";
    ParameterChanges select;
    select.add(kNumParameters + 1, 10, 1.0 / 7.0);
    EXPECT_EQ(block(&select), programValues(1)) << "a program change in the block";
    EXPECT_EQ(block(nullptr), Announced{}) << "told once";

    // Set between two blocks, so the news has to wait for the next process call.
    ASSERT_EQ(controller->setParamNormalized(kNumParameters + 1, 0.0), kResultOk);
    EXPECT_EQ(block(nullptr), programValues(0)) << "a program selected through the controller";

    ParameterChanges edit;
    edit.add(kCoarse, 0, 0.75);
    edit.add(kNumParameters, 0, 1.0);
    // Leaves program 0 current with Coarse at 0.75 and the bypass on, which the saved state then
    // carries to a second instance.
    block(&edit);
    const auto state = instance->saveComponentState();
    auto other = makeInstance();
    other->setup(44100.0, 64);
    ASSERT_EQ(other->loadComponentState(state), kResultOk);
    other->start();
    ASSERT_EQ(other->process(in, out, 64, nullptr), kResultOk);
    Announced loaded = programValues(0);
    loaded[kCoarse].second = 0.75;
    // A loaded state also announces the bypass and the program, since this host set neither of
    // them. The program is listed even though it is 0.0.
    loaded.emplace_back(kNumParameters, 1.0);
    loaded.emplace_back(kNumParameters + 1, 0.0);
    EXPECT_EQ(other->announcedChanges(), loaded) << "a loaded state";
    EXPECT_TRUE(instance->handler().events.empty()) << "the host is never called back";
}

TEST_F(Vst3Parameters, ProgramListNamesTheEightPrograms)
{
    // The query hands over a reference, which the release at the end of the test gives back.
    auto* units = queryHost<IUnitInfo>(instance->component());
    ASSERT_NE(units, nullptr);
    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.programCount, kNumPrograms);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, &unit), kResultOk);
    // Unit 0 has to point at the list, as this id is how a host connects the two.
    EXPECT_EQ(unit.programListId, list.id);
    for (int p = 0; p < kNumPrograms; ++p) {
        // Zeroed for each program, so a name left from the previous call cannot satisfy the check.
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, p, name), kResultOk);
        EXPECT_EQ(fromUtf16(name), "Init");
    }
    String128 name{};
    // The first index past the end must be refused, not answered with some other program's name.
    EXPECT_NE(units->getProgramName(list.id, kNumPrograms, name), kResultOk);
    units->release();
}

}  // namespace
}  // namespace vst3_test
