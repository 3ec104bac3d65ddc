// The objects the value store hands to the value transactions, for tests and benchmarks: a
// publication of a JSON value text (compressed, as the value store sends it) and a value lookup.
#pragma once

#include <cstring>
#include <string>

#include "src/sys/Compressor.h"
#include "transaction/LObject.h"

namespace valuetest {

// `key` (at most 31 characters) with `text` compressed as its value.
inline VYNFramework::LObject* publication(const std::string& key, const std::string& text) {
    auto* object = new VYNFramework::LObject();
    object->key = key;
    VYNFramework::resourceobject& resource = object->resource;
    resource.present = true;
    resource.name.present = true;
    std::memcpy(resource.name.text, key.c_str(), key.size() + 1);
    resource.name.length = static_cast<int32_t>(key.size());
    resource.sub25.present = true;
    resource.sub25.length = VYNFramework::Compressor::instance()->compress(
        text.data(), static_cast<int>(text.size()), resource.sub25.text,
        sizeof resource.sub25.text);
    return object;
}

// A value lookup of `key` (at most 31 characters).
inline VYNFramework::LObject* value_lookup(const std::string& key) {
    auto* object = new VYNFramework::LObject();
    object->key = key;
    object->kind = VYNFramework::LObject::kValueLookup;
    object->lookup.present = true;
    object->lookup.name.present = true;
    std::memcpy(object->lookup.name.text, key.c_str(), key.size() + 1);
    object->lookup.name.length = static_cast<int32_t>(key.size());
    return object;
}

}  // namespace valuetest
