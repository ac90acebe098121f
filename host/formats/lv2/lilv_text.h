// The text of a node liblilv gives, for the LV2 back end and the LV2 checks.
#pragma once

#include <lilv/lilv.h>

#include <string>

namespace lilv_text {

inline std::string text(const LilvNode* node) { return node ? lilv_node_as_string(node) : ""; }

// Takes ownership of a node lilv returns, for its text.
inline std::string consume(LilvNode* node)
{
    std::string s = text(node);
    lilv_node_free(node);
    return s;
}

}  // namespace lilv_text
