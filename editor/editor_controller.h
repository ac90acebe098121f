// What the editor needs of the plug-in it shows, whatever the plug-in format: each format
// implements it over its own way of reading and changing parameters. Values are normalised
// (0 to 1), indices those of effect/parameters.h.
//
// A user gesture reaches the controller as beginEdit, any number of performEdit (none when a
// drag did not move the knob) and endEdit, for one index at a time; a Control-click to the
// default and a menu choice are one of each. All calls come on the editor's UI thread.
#pragma once

#include <cstdint>

class EditorController {
public:
    virtual ~EditorController() = default;

    // UI thread: the value the plug-in holds now. The editor reads it as it opens, and again
    // for each change it is told of, rather than trusting the value passed along.
    virtual float getParameter(std::int32_t index) = 0;
    // UI thread: the user takes hold of index (a knob's button goes down, a menu choice).
    virtual void beginEdit(std::int32_t index) = 0;
    // UI thread, between beginEdit and endEdit: the user set index to value. The plug-in
    // applies it and tells the host; the editor is then told of the change as of any other.
    virtual void performEdit(std::int32_t index, float value) = 0;
    // UI thread: the user lets go of index.
    virtual void endEdit(std::int32_t index) = 0;
};
