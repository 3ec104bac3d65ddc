// Uniform choice of k distinct items out of n, visited in order, for attribute 26.
#pragma once

#include <cstddef>

namespace VYNFramework {

// Selection sampling: call take() once per item in list order; it answers whether that item is
// chosen. Exactly min(k, n) items are chosen, every such subset equally likely. The generator is
// the picker's own (one per thread, seeded from the system's random source); the C library's
// rand/srand state is never touched. Not copyable; one thread.
class ResourcePicker {
public:
    ResourcePicker(size_t n, size_t k) : m_left(n), m_needed(k < n ? k : n) {}
    ResourcePicker(const ResourcePicker&) = delete;
    ResourcePicker& operator=(const ResourcePicker&) = delete;

    bool take();

private:
    size_t m_left;    // items not yet visited
    size_t m_needed;  // items still to choose
};

}  // namespace VYNFramework
