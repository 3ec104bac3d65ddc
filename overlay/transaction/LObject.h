// LObject: the lookup or publish object that a value-store transaction carries.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "protocol/ResourceObject.h"

namespace VYNFramework {

// Built by the value store, owned by the parameter that carries it (VYN_Param_LObject).
struct LObject {
    static constexpr uint8_t kValueLookup = 4;

    std::string key;   // the key text
    uint8_t kind = 0;  // kValueLookup for a value lookup
    // Attribute 12 of a lookup: kind bytes, hashed key, key text, user message.
    type12_attr lookup;
    // Attribute 13 of a publish: `resource` first when present, then `resources` in order.
    resourceobject resource;
    std::list<resourceobject> resources;

    LObject() {
        lookup.clear();
        resource.clear();
    }
};

}  // namespace VYNFramework
