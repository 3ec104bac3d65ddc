// Request throughput of the business library against the HTTP service double, next to a plain
// two-thread libcurl POST loop, and the parse of a 2,000-contact reply next to jsoncpp alone.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <json/json.h>
#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/HttpClient.h"
#include "biz/include/TalvoBiz.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

// prefix + decimal number (without the string concatenation that trips -Wrestrict in g++ 12).
std::string Numbered(const char* prefix, long long n) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%lld", prefix, n);
    return text;
}

using lumavo::doubles::HttpServiceDouble;

// One server for both request benchmarks, started on first use and never deleted, so that the
// library and the plain curl loop talk to the same peer.
HttpServiceDouble& Service() {
    static HttpServiceDouble* service = [] {
        auto* s = new HttpServiceDouble();
        s->AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw"));
        return s;
    }();
    return *service;
}

// Counts answers so that the sending thread can wait for a whole batch. Failures count like
// successes; otherwise one failed request would leave WaitFor blocked for good.
class CountingDelegate final : public IProtocolDelegate {
public:
    void OnRequestSuccess(int, ProtocolBase*) override { Done(); }
    void OnRequestFailed(int, int, const char*) override { Done(); }
    void WaitFor(int n) {
        std::unique_lock<std::mutex> guard(m_lock);
        // The condition is checked before sleeping, so answers that arrive before the wait are not
        // lost. The count then returns to 0, which fits only if exactly n requests were
        // outstanding; an extra answer would count towards the next batch.
        m_changed.wait(guard, [&] { return m_done >= n; });
        m_done = 0;
    }

private:
    void Done() {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_done;
        // Notified under the lock, so WaitFor cannot return before this call is finished with the
        // condition variable.
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_done = 0;
};

void BM_Kind7Requests(benchmark::State& state) {
    setenv("LUMAVO_HOME", "/tmp/lumavo_bench_biz", 1);
    InitServices();
    BizSettings settings;
    settings.passportHost = Service().BaseUrl();
    // Set before the first request, so that the passport requests go to the local double.
    BizSettings::Set(settings);
    CountingDelegate delegate;
    const int batch = 128;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            // The loop neither keeps nor deletes the request after passing it to SendRequest. All
            // 128 are sent before the wait, so they can overlap.
            auto* request = new ProtocolGetAccount(&delegate);
            request->m_accessToken = "tok";
            HttpClient::SendRequest(request, nullptr, HTTP_POST);
        }
        delegate.WaitFor(batch);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    // The last WaitFor has seen every answer by now, and the delegate is still in scope.
    UnInitServices();
}
// This thread mostly waits, so its CPU time would say little about the throughput.
BENCHMARK(BM_Kind7Requests)->UseRealTime();

// Returning the full size tells libcurl that the data was consumed; another number would abort the
// transfer. Without a callback libcurl would write the reply to stdout.
size_t DiscardReply(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The anchor: each of two threads posts the same body in a loop, one easy handle per request.
void BM_RawCurlPostTwoThreads(benchmark::State& state) {
    static const std::string url = Service().BaseUrl() + HttpServiceDouble::kPassportPath + "?";
    const std::string body = "service=getAllUserInfo&accessToken=tok";
    for (auto _ : state) {
        // Connections are cached in the easy handle, so a new handle per request also means a new
        // connection per request.
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Keeps libcurl from using signals for its timeouts, which is needed when several threads
        // make transfers.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // libcurl keeps only the pointer, so the body has to outlive curl_easy_perform. The option
        // also turns the request into a POST.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardReply);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawCurlPostTwoThreads)->Threads(2)->UseRealTime();

std::string ContactsReply(int count) {
    Json::Value reply;
    reply["status"] = "1";
    // A reference into the reply: the member starts as null and becomes an array with the first
    // append.
    Json::Value& list = reply["contacts"];
    for (int i = 0; i < count; ++i) {
        Json::Value c;
        c["contactId"] = Numbered("C", i);
        c["name"] = Numbered("联系人", i);
        c["nickName"] = "n";
        // The value is too large for a 32-bit int, while a double holds whole numbers up to 2^53
        // exactly.
        c["timestamp"] = 1700000000000.0 + i;
        c["createTime"] = 1700000000;
        c["isDeleted"] = 0;
        Json::Value kelo;
        kelo["keloNumber"] = std::to_string(66000000 + i);
        kelo["contactUserId"] = Numbered("U", i);
        c["keloInfos"].append(kelo);
        Json::Value number;
        // Gives eleven digits for each contact, from 13810000000 for the first to 13810001999 for
        // the last of 2,000.
        number["number"] = Numbered("138", 10000000 + i);
        Json::Value phone;
        phone["mobile"].append(number);
        c["phones"].append(phone);
        Json::Value extend;
        extend["headUrl"].append(Numbered("https://files.example.com/h", i) + ".jpg");
        c["extendProperties"].append(extend);
        list.append(c);
    }
    return Json::writeString(Json::StreamWriterBuilder(), reply);
}

// The reply text is built once, outside the timing, and Parse is called directly, so no network
// time is included. A new request per iteration starts with no contacts from the previous one.
void BM_ParseContactReply2000(benchmark::State& state) {
    const HttpResponseBuffer reply(ContactsReply(2000));
    for (auto _ : state) {
        ProtocolDownloadContacts request(nullptr);
        request.Parse(&reply);
        benchmark::DoNotOptimize(request.m_contacts.data());
    }
}
BENCHMARK(BM_ParseContactReply2000);

// Parses the same text into a bare JSON tree. The distance to BM_ParseContactReply2000 shows what
// turning the reply into contacts costs on top.
void BM_JsoncppOnly2000(benchmark::State& state) {
    const std::string reply = ContactsReply(2000);
    Json::CharReaderBuilder builder;
    for (auto _ : state) {
        // newCharReader returns an object that the caller owns, so the unique_ptr frees it in each
        // iteration.
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        reader->parse(reply.data(), reply.data() + reply.size(), &root, nullptr);
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_JsoncppOnly2000);

}  // namespace
