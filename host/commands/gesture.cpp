/*
 * Turns the text of a --click or --drag option into a Gesture, or ends in a usage error that
 * quotes the option. parseGesture cuts the text at colons, hands each coordinate pair to
 * parsePoint, which cuts again at the comma, and reads what is left as modifier keys.
 */
#include "host/editor_window/editor_window.h"

#include "host/commands/arguments.h"
#include "host/support/host_error.h"

#include <sstream>

namespace {

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    // getline gives no empty last part after a closing separator, so it is added here: '10,20,'
    // makes three parts and is refused, where two would have passed.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

void parsePoint(const std::string& option, const std::string& text, int& x, int& y)
{
    const std::vector<std::string> xy = split(text, ',');
    if (xy.size() != 2)
        failUsage(option + ": expected two numbers 'A,B', got '" + text + "'");
    x = static_cast<int>(parseInteger(option, xy[0], -100000, 100000));
    y = static_cast<int>(parseInteger(option, xy[1], -100000, 100000));
}

}  // namespace

Gesture parseGesture(Gesture::Kind kind, const std::string& text)
{
    const std::string option = kind == Gesture::Kind::Click ? "--click " + text : "--drag " + text;
    Gesture gesture;
    gesture.kind = kind;
    gesture.text = text;
    const std::vector<std::string> parts = split(text, ':');
    // A click has one point, a drag two: '10,20:30,-5:shift' as a drag sets x 10, y 20, dx 30, dy
    // -5 and shift, while a click '10,20:30,40' fails because '30,40' is no modifier.
    const std::size_t points = kind == Gesture::Kind::Click ? 1 : 2;
    if (parts.size() < points)
        failUsage(option + ": expected " + (points == 1 ? "X,Y" : "X,Y:DX,DY"));
    parsePoint(option, parts[0], gesture.x, gesture.y);
    if (points == 2)
        parsePoint(option, parts[1], gesture.dx, gesture.dy);
    for (std::size_t i = points; i < parts.size(); ++i) {
        if (parts[i] == "shift")
            gesture.shift = true;
        else if (parts[i] == "control" || parts[i] == "ctrl")
            gesture.control = true;
        else
            failUsage(option + ": unknown modifier '" + parts[i] + "' (shift, control)");
    }
    return gesture;
}
