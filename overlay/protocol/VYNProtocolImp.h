// VYNProtocolImp: the request and response builders.
//
// Placeholder until the builders are built: only the singleton's life cycle, which the framework
// stop releases.
#pragma once

#include "src/sys/LazyInstance.h"

namespace VYNFramework {

class VYNProtocolImp {
public:
    static VYNProtocolImp* instance() {
        return slot().get([] { return new VYNProtocolImp(); });
    }
    static void release() { slot().release(); }

private:
    VYNProtocolImp() = default;
    static LazyInstance<VYNProtocolImp>& slot() {
        static LazyInstance<VYNProtocolImp> instance;
        return instance;
    }
};

}  // namespace VYNFramework
