/*
 * Turns the replies of the picture upload and the file download into the stored picture's URL and
 * a local path with forward slashes.
 */
#include "biz/Protocols/FileProtocols.h"

#include <algorithm>

#include "biz/Tools/JsonText.h"

std::string ProtocolUploadFile::PrepareReply(std::string_view reply) {
    std::string text(reply);
    // Drops every space, inside values as well: {"ok": 1} becomes {"ok":1}.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

int32_t ProtocolUploadFile::ReadStatus(const Json::Value& root) {
    return StatusValue(root, "ok");
}

void ProtocolUploadFile::ReadResults(const Json::Value& root, int32_t) {
    if (m_category == "album") {
        JsonReadText(root, "originalImagePath", m_url);
    } else {
        JsonReadText(root, "littleImagePath", m_url);
        // Read second, so that originalFilePath wins when the reply has both keys.
        JsonReadText(root, "originalFilePath", m_url);
    }
}

std::string ProtocolUploadFile::FailureText(int32_t, const std::string& message) {
    return message.empty() ? std::string("上传图片失败") : message;
}

void ProtocolDownloadFile::ReadResults(const Json::Value& root, int32_t) {
    JsonReadText(root, "file", m_resultPath);
    // For example C:\pic\a.png becomes C:/pic/a.png.
    std::replace(m_resultPath.begin(), m_resultPath.end(), '\\', '/');
}
