// Writes the bundle's Turtle from the parameter table and the LV2 port table, so that each
// range, start value, unit and label is written once, in C++: manifest.ttl, veltrana.ttl
// (plug-in and ports), presets.ttl and, when the bundle has a UI, veltrana_ui.ttl.
//
//   veltrana_lv2_turtle OUT_DIR DSP_BINARY [UI_BINARY]
#include "effect/grain_shift_core.h"
#include "lv2/factory_presets.h"
#include "lv2/lv2_ports.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#ifndef VELTRANA_LV2_MINOR_VERSION
// Both version numbers fall back to 0 when the build defines none.
#define VELTRANA_LV2_MINOR_VERSION 0
#endif
#ifndef VELTRANA_LV2_MICRO_VERSION
#define VELTRANA_LV2_MICRO_VERSION 0
#endif

namespace {

// Opens each generated file, as prefixes hold only within the file that declares them. A prefix
// used by a writer below must be listed here.
constexpr const char* kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A port value as a Turtle decimal: the shortest digits that give the same float back.
std::string decimal(double value)
{
    // The value is narrowed to float first: 0.1f widened to double would otherwise print as
    // 0.10000000149011612 instead of 0.1. Fixed notation avoids exponents, and 64 characters hold
    // any finite float written this way.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value), std::chars_format::fixed);
    std::string s(text, result.ptr);
    // Turtle reads digits without a point as an integer, so 20 becomes 20.0.
    if (s.find('.') == std::string::npos)
        s += ".0";
    return s;
}

// Makes a short Turtle string: a quote or backslash gets a backslash before it. Line breaks are
// not escaped, so the text must be a single line.
std::string quoted(const char* text)
{
    std::string s = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            s += '\\';
        s += *c;
    }
    return s + "\"";
}

// Nothing is escaped here: the text must already be valid between angle brackets. A bare file name
// is a relative URI, resolved against the file it stands in.
std::string uri(std::string_view text)
{
    std::string s = "<";
    s += text;
    s += '>';
    return s;
}

// The manifest and presets.ttl both name presets through this function, so that the entry a host
// discovers matches the one holding the values.
std::string presetUri(const Lv2Preset& preset) { return uri(std::string(presetUriPrefix()) + preset.slug); }

std::string manifest(const std::string& dspBinary, const std::string& uiBinary)
{
    std::ostringstream out;
    out << kPrefixes;
    out << uri(kLv2PluginUri) << "\n    a lv2:Plugin ;\n    lv2:binary " << uri(dspBinary)
        << " ;\n    rdfs:seeAlso <veltrana.ttl> .\n\n";
    // An empty name means no UI. main leaves out veltrana_ui.ttl and the plug-in's ui:ui line on
    // the same condition; the three must agree, or one would point at something not there.
    if (!uiBinary.empty())
        out << uri(kLv2UiUri) << "\n    a ui:X11UI ;\n    ui:binary " << uri(uiBinary)
            << " ;\n    rdfs:seeAlso <veltrana_ui.ttl> .\n\n";
    for (const Lv2Preset& preset : kFactoryPresets)
        out << presetUri(preset) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri(kLv2PluginUri)
            << " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
    return out.str();
}

// The index both picks the table row and is written as lv2:index, so kAudioPorts must keep the
// order of Lv2Port. The block ends without a separator, which the caller adds.
void writeAudioPort(std::ostringstream& out, std::uint32_t index)
{
    const Lv2AudioPort& port = kAudioPorts[index];
    out << "[\n        a lv2:AudioPort, " << (port.output ? "lv2:OutputPort" : "lv2:InputPort")
        << " ;\n        lv2:index " << index << " ;\n        lv2:symbol " << quoted(port.symbol)
        << " ;\n        lv2:name " << quoted(port.name) << " ;\n    ]";
}

// Takes a parameter index, not a port index: the control ports follow the four audio ports, so row
// 3, coarse, is written as lv2:index 7.
void writeControlPort(std::ostringstream& out, std::int32_t parameter)
{
    const ParameterInfo& info = kParameters[parameter];
    const Lv2ControlPort& port = kControlPorts[parameter];
    out << "[\n        a lv2:ControlPort, lv2:InputPort ;\n        lv2:index " << kFirstControlPort + parameter
        << " ;\n        lv2:symbol " << quoted(port.symbol) << " ;\n        lv2:name " << quoted(info.name)
        << " ;\n        lv2:default " << decimal(lv2PortDefault(parameter)) << " ;\n        lv2:minimum "
        << decimal(port.minimum) << " ;\n        lv2:maximum " << decimal(port.maximum) << " ;\n";
    // An enumeration is marked as integer even where the parameter table does not say so, because
    // its choices are whole values.
    if (info.integer || port.enumeration) {
        out << "        lv2:portProperty lv2:integer";
        if (port.enumeration)
            out << ", lv2:enumeration";
        out << " ;\n";
    }
    if (port.unit)
        out << "        units:unit units:" << port.unit << " ;\n";
    // Stays true until a labelled point is written, so it picks the opening predicate or a comma,
    // and afterwards tells whether a list needs closing. Window has two labelled points out of
    // five entries: two blocks joined by one comma, then one semicolon. A port without labels
    // writes nothing.
    bool first = true;
    for (const Lv2ScalePoint& point : port.scalePoints) {
        if (!point.label)
            continue;
        out << (first ? "        lv2:scalePoint " : " , ") << "[\n            rdfs:label " << quoted(point.label)
            << " ;\n            rdf:value " << decimal(point.value) << "\n        ]";
        first = false;
    }
    if (!first)
        out << " ;\n";
    out << "    ]";
}

std::string pluginDescription(bool hasUi)
{
    std::ostringstream out;
    out << kPrefixes;
    // The maker belongs to the project (its domain), where lilv finds the plug-in's author too.
    out << uri(kLv2ProjectUri) << "\n    a doap:Project ;\n    doap:name " << quoted(GrainShiftCore::kEffectName)
        << " ;\n    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " << quoted(GrainShiftCore::kVendorName)
        << "\n    ] .\n\n";
    out << uri(kLv2PluginUri) << "\n    a lv2:Plugin, lv2:PitchPlugin ;\n    doap:name "
        << quoted(GrainShiftCore::kEffectName) << " ;\n    lv2:project " << uri(kLv2ProjectUri)
        << " ;\n    lv2:minorVersion " << VELTRANA_LV2_MINOR_VERSION
        << " ;\n    lv2:microVersion " << VELTRANA_LV2_MICRO_VERSION
        << " ;\n    lv2:optionalFeature lv2:hardRTCapable, log:log, urid:map ;\n";
    // Has to come before the port list, whose last entry ends the whole statement with a full
    // stop.
    if (hasUi)
        out << "    ui:ui " << uri(kLv2UiUri) << " ;\n";
    out << "    lv2:port ";
    for (std::uint32_t i = 0; i < kFirstControlPort; ++i) {
        writeAudioPort(out, i);
        // A comma can follow every audio port, the last included, because control ports come next.
        out << " , ";
    }
    for (std::int32_t p = 0; p < kNumParameters; ++p) {
        writeControlPort(out, p);
        out << (p + 1 < kNumParameters ? " , " : " .\n");
    }
    return out.str();
}

// Writes a value for each control, not just the ones a preset changes, so that loading one leaves
// nothing over from the settings before it. Ports are named by symbol, which must match the
// symbols in veltrana.ttl; both come from kControlPorts.
std::string presets()
{
    std::ostringstream out;
    out << kPrefixes;
    for (const Lv2Preset& preset : kFactoryPresets) {
        const auto values = presetValues(preset);
        out << presetUri(preset) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri(kLv2PluginUri)
            << " ;\n    rdfs:label " << quoted(preset.label) << " ;\n    lv2:port ";
        for (std::int32_t p = 0; p < kNumParameters; ++p)
            out << "[\n        lv2:symbol " << quoted(kControlPorts[p].symbol) << " ;\n        pset:value "
                << decimal(values[p]) << "\n    ]" << (p + 1 < kNumParameters ? " , " : " .\n\n");
    }
    return out.str();
}

// The UI needs a parent window and the host's idle calls; touch is used when offered.
std::string uiDescription()
{
    std::ostringstream out;
    out << kPrefixes;
    out << uri(kLv2UiUri) << "\n    a ui:X11UI ;\n    lv2:requiredFeature ui:parent, ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:touch, ui:noUserResize ;\n    lv2:extensionData ui:idleInterface .\n";
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // only then, such as on a full disk. A file that could not be opened fails the same test.
    file.close();
    if (!file) {
        std::fprintf(stderr, "veltrana_lv2_turtle: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Returns 64 for a wrong argument count, 1 when a file could not be written and 0 otherwise.
// OUT_DIR must exist already, as opening a file creates no folders.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: veltrana_lv2_turtle OUT_DIR DSP_BINARY [UI_BINARY]\n");
        return 64;
    }
    const std::string folder = argv[1];
    const std::string uiBinary = argc == 4 ? argv[3] : "";
    bool ok = writeFile(folder + "/manifest.ttl", manifest(argv[2], uiBinary));
    // The write stands before "&& ok" so that it runs even after an earlier failure: each
    // unwritable file is reported in one go, and ok stays false once it is.
    ok = writeFile(folder + "/veltrana.ttl", pluginDescription(!uiBinary.empty())) && ok;
    ok = writeFile(folder + "/presets.ttl", presets()) && ok;
    if (!uiBinary.empty())
        ok = writeFile(folder + "/veltrana_ui.ttl", uiDescription()) && ok;
    return ok ? 0 : 1;
}
