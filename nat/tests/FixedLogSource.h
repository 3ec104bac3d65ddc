// A log time and thread-id source that tests set by hand.
#pragma once

#include <atomic>

#include "nat/common/CommonLib.h"

class FixedLogSource final : public commonLib::LogSource {
public:
    VYNFramework::LocalStamp local_now() override {
        VYNFramework::LocalStamp t;
        t.year = 2026;
        t.month = 12;
        t.day = 15;
        t.hour = 10;
        t.minute = 20;
        t.second = second.load();
        t.millisecond = 123;
        return t;
    }
    unsigned long thread_id() override { return 77; }

    std::atomic<int> second{30};
};
