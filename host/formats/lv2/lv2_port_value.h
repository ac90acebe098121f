// A value a preset or a state gives a control port, as the atom types hosts take it in: a
// float, a double, an int, a long or a bool (lilv reads a Turtle literal such as
// "pset:value 0" as an int).
#pragma once

#include "host/formats/lv2/lv2_urid_map.h"

#include <lv2/atom/atom.h>

#include <cstdint>
#include <cstring>
#include <optional>

class Lv2PortValue {
public:
    explicit Lv2PortValue(UridMap& urids)
        : floatType(urids.id(LV2_ATOM__Float)), doubleType(urids.id(LV2_ATOM__Double)), intType(urids.id(LV2_ATOM__Int)),
          longType(urids.id(LV2_ATOM__Long)), boolType(urids.id(LV2_ATOM__Bool))
    {
    }

    // The port's float, or nothing for a value of another type or size.
    std::optional<float> read(const void* value, std::uint32_t size, std::uint32_t type) const
    {
        if (type == floatType && size == sizeof(float))
            return as<float>(value);
        if (type == doubleType && size == sizeof(double))
            return static_cast<float>(as<double>(value));
        if ((type == intType || type == boolType) && size == sizeof(std::int32_t))
            return static_cast<float>(as<std::int32_t>(value));
        if (type == longType && size == sizeof(std::int64_t))
            return static_cast<float>(as<std::int64_t>(value));
        return std::nullopt;
    }

private:
    template <typename T>
    static T as(const void* value)
    {
        T v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }

    std::uint32_t floatType, doubleType, intType, longType, boolType;
};
