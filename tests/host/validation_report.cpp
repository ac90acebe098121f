/*
 * Runs vst2host's validate command and sorts the checks of its JSON report into sets by outcome,
 * with each check's detail kept by name. The failure expectation builds on that: it validates one
 * faulty plug-in and searches the named check's detail for the given phrases.
 */
#include "validation_report.h"

#include "host_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

Validation validate(const std::string& plugin, int strictness, const std::vector<std::string>& environment)
{
    const ProcessResult run = runHost(
        {"validate", plugin, "--strictness", std::to_string(strictness), "--seconds", "0.2", "--json"}, environment);
    Validation result;
    result.status = run.status;
    result.text = run.out + run.err;
    // Output that isn't JSON makes parse throw, which gtest reports as a failure of the calling
    // test.
    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const auto& check : report.at("checks")) {
        const std::string name = check.at("name");
        const std::string status = check.at("status");
        result.details[name] = check.at("detail");
        (status == "passed"   ? result.passed
         : status == "failed" ? result.failed
         : status == "warned" ? result.warned
                              : result.skipped)
            .insert(name);
    }
    // The sets hold each name once, so a check listed twice also breaks these totals.
    EXPECT_EQ(report.at("passed").get<std::size_t>(), result.passed.size());
    EXPECT_EQ(report.at("failed").get<std::size_t>(), result.failed.size());
    EXPECT_EQ(report.at("warned").get<std::size_t>(), result.warned.size());
    return result;
}

void expectFailureLine(const std::string& plugin, const LineCase& c)
{
    const DisplayWhenNeeded display(c.needsDisplay);
    if (display.missing())
        GTEST_SKIP() << "no Xvfb on this machine: the editor's faults need an X display";
    const Validation result = validate(plugin, 5, display.environment());
    // Stops here if the check didn't fail, before its detail is looked up.
    ASSERT_TRUE(result.failed.count(c.check)) << result.text;
    for (const std::string& phrase : c.phrases)
        EXPECT_NE(result.details.at(c.check).find(phrase), std::string::npos)
            << phrase << " missing from: " << result.details.at(c.check);
}
