// The message service over 10,000 message rows (user database in /dev/shm): the invitation list,
// the unread count, a relation, and storing a reply of 10,000 new messages (one transaction).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "biz/Database/LocalDatabases.h"
#include "biz/Database/SqliteDB.h"
#include "biz/Protocols/MessageProtocols.h"
#include "biz/Services/MessageService.h"
#include "biz/Services/MessageStore.h"
#include "biz/Services/ServiceManager.h"
#include "biz/include/TalvoBiz.h"

namespace {

constexpr int kMessages = 10000;

std::string MessageNumber(const char* prefix, int n) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%d", prefix, n);
    return text;
}

// Message i gets the prefix followed by i as its id, so one list has no duplicates. Senders repeat
// after 2,000: 66100000 sends messages 0, 2000, 4000, 6000 and 8000. Every third message, starting
// with 0, is a "Contacts_multitrust", which makes 3,334 of them.
std::vector<MessageInfo> NewMessages(const char* idPrefix) {
    std::vector<MessageInfo> list;
    for (int i = 0; i < kMessages; ++i) {
        MessageInfo m;
        m.msgId = MessageNumber(idPrefix, i);
        m.folderId = "inbox";
        m.sender = std::to_string(66100000 + i % 2000);
        m.type = i % 3 ? "Contacts_vcard" : "Contacts_multitrust";
        m.title = m.sender;
        m.body = m.sender + "_uid";
        m.readStatus = 1;  // read already: no follow-up requests
        m.time = MessageNumber("2024-01-01 10:", i);
        m.isDownLoad = 1;
        list.push_back(std::move(m));
    }
    return list;
}

// The services on a fresh program folder in /dev/shm with 10,000 stored messages.
MessageService& Service() {
    // The static runs the set-up once, on the first call, and the benchmarks make that call before
    // their loops. The folder is emptied before InitServices, so rows of an earlier run do not add
    // to the 10,000.
    static MessageService* service = [] {
        const std::string home = "/dev/shm/lumavo_bench_biz_messages";
        if (std::system(("rm -rf " + home + " && mkdir -p " + home).c_str()) != 0) return (MessageService*)nullptr;
        setenv("LUMAVO_HOME", home.c_str(), 1);
        InitServices();
        ServiceManager* manager = ServiceManager::Instance();
        manager->OpenUserFolder("66000001");
        std::vector<int> results;
        MessageStore::InsertAll(*manager->GetDatabases()->UserDb(), NewMessages("stored"), results);
        return manager->GetMessageService();
    }();
    return *service;
}

void BM_GetMessages10000(benchmark::State& state) {
    MessageService& service = Service();
    for (auto _ : state) benchmark::DoNotOptimize(service.GetMessages());
}
BENCHMARK(BM_GetMessages10000)->Unit(benchmark::kMillisecond);

void BM_GetUnreadCount10000(benchmark::State& state) {
    MessageService& service = Service();
    for (auto _ : state) benchmark::DoNotOptimize(service.GetUnreadCount());
}
BENCHMARK(BM_GetUnreadCount10000)->Unit(benchmark::kMillisecond);

void BM_GetRelation10000(benchmark::State& state) {
    MessageService& service = Service();
    // This sender has five stored messages: 777 and 6777 are "Contacts_multitrust", while 2777,
    // 4777 and 8777 are "Contacts_vcard".
    for (auto _ : state) benchmark::DoNotOptimize(service.GetRelation("66100777"));
}
BENCHMARK(BM_GetRelation10000)->Unit(benchmark::kMillisecond);

void BM_StoreReply10000(benchmark::State& state) {
    MessageService& service = Service();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProtocolContactMessage reply(nullptr);
        reply.m_operation = CONTACT_MSG_GET_NEW_CARDS;
        // Each round needs new ids: round 0 makes "r00" to "r09999", round 1 "r10" to "r19999".
        // From round 11 on, ids could repeat, as "r11" with 5 equals "r1" with 15.
        reply.m_messages = NewMessages(MessageNumber("r", round++).c_str());
        state.ResumeTiming();
        // The reply is handed straight to the callback without a request being sent. It lives on
        // this stack, so it is gone after the iteration.
        service.OnRequestSuccess(22, &reply);
    }
}
// Registered last because its rows stay in the shared database, where the read benchmarks above
// would find them too.
BENCHMARK(BM_StoreReply10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
