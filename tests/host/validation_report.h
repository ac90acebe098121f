// veltrana-host validate run as a test runs it (--json, short renders) and its report read
// back by check, for the tests of the checks on our faulty subjects.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

struct Validation {
    int status = -1;
    std::set<std::string> passed, failed, warned, skipped;
    std::map<std::string, std::string> details;  // by check
    std::string text;                            // everything printed, for messages
};

// Also checks that the report's totals agree with its list of checks.
Validation validate(const std::string& plugin, int strictness, const std::vector<std::string>& environment = {});

// What a failing check says names the fault: the parameter and its values, the rate, the
// step, the sizes.
struct LineCase {
    const char* name;
    int fault;
    const char* check;
    std::vector<std::string> phrases;
    bool needsDisplay = false;
};

inline void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

// Validates `plugin` (the subject with the case's fault) at strictness 5, under an Xvfb of
// its own when the case needs a display (skipping without one), and expects the case's
// check to fail with each of its phrases.
void expectFailureLine(const std::string& plugin, const LineCase& c);
