/*
 * Asks whether newer software exists by sending the caller's own version, and keeps the version,
 * path and hash texts of the reply.
 */
#include "biz/Protocols/ProtocolCheckUpdate.h"

#include "biz/Tools/JsonText.h"

std::string ProtocolCheckUpdate::BuildParams() {
    Json::Value version;
    version["softName"] = "Brisolo_PC";
    version["softVerNum"] = m_ownVersion;
    Json::Value p;
    p["devModel"] = "PC-Test";
    p["mac"] = "10-00-00-00-00-xx";
    // append turns the still missing member into an array, so the service gets a list with one
    // version object.
    p["softVerList"].append(version);
    return "params=" + WriteJsonText(p);
}

void ProtocolCheckUpdate::ReadResults(const Json::Value& root, int32_t) {
    const Json::Value* list = JsonArray(root, "softVerList");
    // Without the list the result members keep their values.
    if (!list) return;
    for (const Json::Value& element : *list) {
        JsonReadText(element, "softCompatibility", m_compatibility);
        JsonReadText(element, "softPath", m_downloadPath);
        JsonReadText(element, "softVerNum", m_newVersion);
        JsonReadText(element, "softVerInfo", m_versionInfo);
        JsonReadText(element, "hashCode", m_hashCode);
    }
}
