// The URID map an LV2 host offers: URIs numbered from 1 in the order first asked for. Shared
// by veltrana-host's LV2 back end and the tests' LV2 host. Not for a plug-in's audio thread: it
// allocates for a new URI (plug-ins map their URIs when instantiated).
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <string>

class UridMap {
public:
    UridMap()
    {
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*>(handle)->id(uri); };
        feature = {LV2_URID__map, &map};
        unmap.handle = this;
        unmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<UridMap*>(handle)->uri(urid); };
    }
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID id(const char* uri)
    {
        for (std::size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID>(i + 1);
        uris.emplace_back(uri);
        return static_cast<LV2_URID>(uris.size());
    }
    // The URI of an ID given out, else null.
    const char* uri(LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_Feature feature{};

private:
    std::deque<std::string> uris;  // a deque: new URIs move none of the texts given out
};
