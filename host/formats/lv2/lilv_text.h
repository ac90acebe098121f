// The text of a node liblilv gives, and what names a plug-in's files, for the LV2 back end, its
// UI host and the LV2 checks.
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

// The local path a file URI node names (a bundle, a library); empty when it names none.
inline std::string filePath(const LilvNode* uri)
{
    char* path = uri ? lilv_file_uri_parse(lilv_node_as_uri(uri), nullptr) : nullptr;
    std::string text = path ? path : "";
    lilv_free(path);
    return text;
}

// The plug-in of `world` with this URI, or null.
inline const LilvPlugin* pluginByUri(LilvWorld* world, const std::string& uri)
{
    LilvNode* wanted = lilv_new_uri(world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), wanted);
    lilv_node_free(wanted);
    return plugin;
}

}  // namespace lilv_text
