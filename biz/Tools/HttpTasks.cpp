/*
 * Carries one queued transfer to HttpClient: Run passes the holder on, and Release frees the
 * request of a task that never ran.
 */
#include "biz/Tools/HttpTasks.h"

#include "biz/Protocols/ProtocolBase.h"

void HttpTransferTask::Run() {
    RequestHolder* holder = m_holder;
    // HttpClient deletes the holder and the request, so Release must no longer see them.
    m_holder = nullptr;
    switch (m_kind) {
        case HTTP_GET: HttpClient::doGet(holder, m_url, true); break;
        case HTTP_POST: HttpClient::doPost(m_url, holder, m_number, m_text, true); break;
        case HTTP_DOWNLOAD_FILE: HttpClient::downLoadFile(m_text, m_url, holder, true); break;
        case HTTP_UPLOAD_FILE: HttpClient::uploadFile(m_text, m_url, holder, true); break;
        default: break;
    }
}

void HttpTransferTask::Release() {
    if (m_holder) {
        delete m_holder->request;
        delete m_holder;
    }
    delete this;
}
