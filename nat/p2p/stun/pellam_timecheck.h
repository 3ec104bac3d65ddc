// Logs "TIMECHECK   <name>  used <n> ms" at DT when the scope took more than 100 ms (pellam's
// clock).
#pragma once

class pellam_timecheck {
public:
    explicit pellam_timecheck(const char* name);
    ~pellam_timecheck();
    pellam_timecheck(const pellam_timecheck&) = delete;
    pellam_timecheck& operator=(const pellam_timecheck&) = delete;

private:
    const char* m_name;
    long long m_start_ms;
};
