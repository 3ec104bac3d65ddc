// The executor tasks of the four transfers; each owns its texts and holder until released.
#pragma once

#include <string>

#include "biz/Tools/HttpClient.h"
#include "biz/include/ITaskService.h"

class HttpTransferTask final : public ITask {
public:
    HttpTransferTask(int kind, std::string url, std::string text, RequestHolder* holder,
                     unsigned number)
        : m_kind(kind), m_url(std::move(url)), m_text(std::move(text)), m_holder(holder),
          m_number(number) {}

    // Performs the transfer; the holder goes with it.
    void Run() override;
    // A task released unrun destroys its request and holder.
    void Release() override;

private:
    ~HttpTransferTask() = default;

    int m_kind;
    std::string m_url;
    std::string m_text;  // form body, or local file path
    RequestHolder* m_holder;
    unsigned m_number;
};
