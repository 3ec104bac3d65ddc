// The user database of the business library next to raw prepared SQLite statements doing the
// same work: merging 10,000 contacts, reading them, 10,000 call-log inserts, and call-log pages.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <stdlib.h>

#include <string>

#include "biz/Database/LocalDatabases.h"
#include "biz/Services/CallLogService.h"
#include "biz/Services/ContactService.h"

namespace {

// prefix + decimal number (without the string concatenation that trips -Wrestrict in g++ 12).
std::string Numbered(const char* prefix, long long n) {
    // snprintf cuts a text that does not fit instead of overrunning the buffer. A long long takes
    // at most 20 characters, which leaves 43 for the prefix beside the closing NUL.
    char text[64];
    std::snprintf(text, sizeof(text), "%s%lld", prefix, n);
    return text;
}

// The benchmark names carry this number as text, and the call-log loops use their own literal
// 10000, so a change here has to be repeated in both.
const int kContacts = 10000;

// Removes the old file of that name and returns its path; the file itself appears when the caller
// opens it. Each caller uses a name of its own, because a second user of "filled.db", for
// instance, would delete the data that the read benchmarks share.
std::string FreshDb(const char* name) {
    std::string dir = "/dev/shm/lumavo_bench_biz_db";  // memory: the figures measure the code, not fsync
    std::string path = dir + "/" + name;
    std::string command = "mkdir -p " + dir + " && rm -f " + path;
    if (system(command.c_str()) != 0) return path;
    return path;
}

// The same count gives the same rows, so the library and the raw statements store equal data. Row
// 5 has id "C5", number "66000005" and time stamp "1700000000005". Ids do not repeat within a
// list, and fields not set here keep the defaults of ContactInfo.
std::vector<ContactInfo> Contacts(int count) {
    std::vector<ContactInfo> list;
    for (int i = 0; i < count; ++i) {
        ContactInfo c;
        c.id = Numbered("C", i);
        c.keloNumber = std::to_string(66000000 + i);
        c.name = Numbered("联系人", i);
        c.nickname = std::string(1, 'n');
        c.timeStamp = std::to_string(1700000000000LL + i);
        list.push_back(c);
    }
    return list;
}

// Each iteration opens an empty database with the timer stopped, so the merge does not meet rows
// from the round before. Reusing one database would measure updates of existing contacts from the
// second iteration on.
void BM_MergeContacts10000(benchmark::State& state) {
    std::vector<ContactInfo> list = Contacts(kContacts);
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabases dbs;
        dbs.OpenUserDb(FreshDb("merge.db"));
        ContactService contacts(dbs);
        state.ResumeTiming();
        contacts.MergeContacts(list);
    }
}
BENCHMARK(BM_MergeContacts10000)->Unit(benchmark::kMillisecond);

// The library opens the file first and closes it again, which leaves its tables behind for the raw
// INSERT. The timed part is the transaction, including the prepare of the statement.
void BM_RawInsertTransaction10000(benchmark::State& state) {
    std::vector<ContactInfo> list = Contacts(kContacts);
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabases dbs;
        std::string path = FreshDb("raw.db");
        dbs.OpenUserDb(path);
        dbs.Close();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        state.ResumeTiming();
        // Without an explicit transaction SQLite would commit after every single row, and the
        // figure would be that of 10,000 commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Contact (id, Kelo, Name, NickName, Phone, HeadUrl, CreateTime, "
                           "TimeStamp, IsDeleted, FriendState, SyncState, UserId) VALUES (?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (const ContactInfo& c : list) {
            // Parameters count from 1 in the order of the column list. The length -1 reads up to
            // the NUL, and SQLITE_TRANSIENT makes SQLite take its own copy of the text, a cost
            // that is part of this figure.
            sqlite3_bind_text(insert, 1, c.id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, c.keloNumber.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, c.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, c.nickname.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, c.phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 6, c.headUrl.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 7, c.createTime);
            sqlite3_bind_text(insert, 8, c.timeStamp.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 9, c.isDeleted);
            sqlite3_bind_int64(insert, 10, c.friendState);
            sqlite3_bind_int64(insert, 11, c.syncState);
            sqlite3_bind_text(insert, 12, c.userId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped refuses new bindings until it is reset. The reset
            // keeps the old values, which does no harm as all twelve are bound again for the next
            // row.
            sqlite3_reset(insert);
        }
        // sqlite3_close fails with SQLITE_BUSY while a statement of the connection is not
        // finalized, so this has to come before the close.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        // The timer must be running when the body ends, because the next PauseTiming or the end of
        // the loop stops it again.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawInsertTransaction10000)->Unit(benchmark::kMillisecond);

// A database with 10,000 contacts and 10,000 calls on 1,000 numbers.
struct Filled {
    Filled() {
        path = FreshDb("filled.db");
        dbs.OpenUserDb(path);
        ContactService contacts(dbs);
        contacts.MergeContacts(Contacts(kContacts));
        CallLogService calls(dbs);
        // One transaction around all the inserts saves a commit per call while filling. Calls 0,
        // 1000, 2000 up to 9000 share number 66000000, so each number has ten calls, and the start
        // time i differs for every call.
        dbs.UserDb()->Transaction([&] {
            for (int i = 0; i < 10000; ++i) {
                CallLogInfo c;
                c.number = std::to_string(66000000 + i % 1000);
                c.startTime = i;
                calls.AddCallLog(c);
            }
            return 0;
        });
    }
    // Kept so that a benchmark can open a raw connection of its own to the same file.
    std::string path;
    LocalDatabases dbs;
};

// Built on the first call and never deleted. Its users call it before their timed loop, which
// keeps the filling out of the figures. They must only read: a row changed by one would be seen by
// the next.
Filled& Data() {
    static Filled* filled = new Filled();
    return *filled;
}

void BM_GetAllContacts10000(benchmark::State& state) {
    ContactService contacts(Data().dbs);
    for (auto _ : state) {
        std::vector<ContactInfo> list;
        contacts.GetAllContacts(list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_GetAllContacts10000)->Unit(benchmark::kMillisecond);

// Reads through a second connection while the library's own stays open on the file. The statement
// is prepared once before the loop, so an iteration pays for stepping and for building the list.
void BM_RawSelectContacts10000(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(Data().path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, Kelo, Name, NickName, Phone, HeadUrl, UserId FROM Contact WHERE "
                       "SyncState=0",
                       -1, &select, nullptr);
    for (auto _ : state) {
        std::vector<ContactInfo> list;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ContactInfo c;
            // A column that is SQL NULL comes back as a null pointer, from which a std::string
            // must not be built; it becomes an empty string. Result columns count from 0, unlike
            // the bound parameters. The text is copied because SQLite's pointer ends with the next
            // step.
            auto text = [&](int col) {
                const unsigned char* t = sqlite3_column_text(select, col);
                return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
            };
            c.id = text(0);
            c.keloNumber = text(1);
            c.name = text(2);
            c.nickname = text(3);
            c.phone = text(4);
            c.headUrl = text(5);
            c.userId = text(6);
            list.push_back(std::move(c));
        }
        // Rewinds the statement, so that the next iteration starts again at the first row.
        sqlite3_reset(select);
        benchmark::DoNotOptimize(list.data());
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSelectContacts10000)->Unit(benchmark::kMillisecond);

// The calls are added without a transaction around them, unlike in Filled, to match the raw
// autocommit loop below.
void BM_AddCallLog10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabases dbs;
        dbs.OpenUserDb(FreshDb("calls.db"));
        CallLogService calls(dbs);
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            CallLogInfo c;
            c.number = std::to_string(66000000 + i % 1000);
            calls.AddCallLog(c);
        }
    }
}
// One iteration is already 10,000 inserts; the fixed count keeps the library from repeating it to
// reach its minimum time.
BENCHMARK(BM_AddCallLog10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawAutocommitInserts10000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabases dbs;
        std::string path = FreshDb("rawcalls.db");
        dbs.OpenUserDb(path);
        dbs.Close();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO CallLog (Kelo, CallType, StartTime, EndTime, Duration) VALUES "
                           "(?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        // The prepare lies before this point and is not timed here, unlike in
        // BM_RawInsertTransaction10000. With no BEGIN, each step below commits on its own.
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            std::string number = std::to_string(66000000 + i % 1000);
            sqlite3_bind_text(insert, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            // Parameters 2 to 5 are CallType, StartTime, EndTime and Duration, all stored as 0.
            for (int k = 2; k <= 5; ++k) sqlite3_bind_int64(insert, k, 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RawAutocommitInserts10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs once with 0 and once with 5000 as the second argument, on the same data and with the same
// 20, so a difference between the two rows comes from that argument alone.
void BM_CallLogPage(benchmark::State& state) {
    CallLogService calls(Data().dbs);
    for (auto _ : state) {
        std::vector<CallLogInfo> page;
        calls.GetCallLogPage(page, static_cast<int>(state.range(0)), 20);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_CallLogPage)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
