// Keeps a reference to every notice of the types it is registered for, so that tests read the
// records themselves; waits for them by type.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "biz/include/INoticeService.h"
#include "biz/include/Notice.h"

namespace biztest {

class NoticeRecorder final : public INoticeReceiver {
public:
    ~NoticeRecorder() {
        for (const Seen& seen : m_seen) seen.notice->Release();
    }

    void RegisterAll(INoticeService& hub) {
        for (int type = 1; type <= 65; ++type) hub.RegisterReceiver(type, this);
    }

    void OnNotice(int type, Notice* notice) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_seen.push_back({type, notice});  // keeps the delivery's reference
        }
        m_changed.notify_all();
    }

    // The `index`-th notice of the type (from 0), waiting up to 10 s; null when none came.
    const Notice* Wait(int type, size_t index = 0) {
        std::unique_lock<std::mutex> guard(m_lock);
        const Notice* found = nullptr;
        m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
            found = Find(type, index);
            return found != nullptr;
        });
        return found;
    }

    size_t Count(int type) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const Seen& seen : m_seen) n += seen.type == type;
        return n;
    }

    std::vector<int> Types() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<int> types;
        for (const Seen& seen : m_seen) types.push_back(seen.type);
        return types;
    }

private:
    struct Seen {
        int type;
        Notice* notice;
    };

    const Notice* Find(int type, size_t index) const {
        for (const Seen& seen : m_seen) {
            if (seen.type == type && index-- == 0) return seen.notice;
        }
        return nullptr;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Seen> m_seen;
};

}  // namespace biztest
