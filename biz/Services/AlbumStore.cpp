/*
 * Turns an album's pictures into JSON text and back, and keeps album tasks as rows holding that
 * text. Insert takes the text ready-made and does not look at task.pictures, so the caller runs
 * ImagesInfo first, while ReadAll parses each row through ReadImagesInfo. Insert and Update both
 * stamp the row with the current seconds, so timeStamp tells of the last write rather than of the
 * creation.
 */
#include "biz/Services/AlbumStore.h"

#include "biz/Database/SqliteDB.h"
#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

namespace AlbumStore {

std::string ImagesInfo(const std::vector<AlbumPicture>& pictures) {
    Json::Value array(Json::arrayValue);
    for (const AlbumPicture& picture : pictures) {
        Json::Value element;  // null until a member is set
        if (!picture.imagePath.empty()) element["imagePath"] = picture.imagePath;
        if (!picture.smallIcon.empty()) element["smallIcon"] = picture.smallIcon;
        if (!picture.url.empty()) element["url"] = picture.url;
        // Appended even when null, to keep count and positions: a picture with only a url followed
        // by an empty one becomes an object and a null, which ReadImagesInfo turns back into two
        // pictures.
        array.append(element);
    }
    return WriteJsonText(array);
}

std::vector<AlbumPicture> ReadImagesInfo(const std::string& text) {
    std::vector<AlbumPicture> pictures;
    Json::Value array;
    if (!ParseJsonText(text, array) || !array.isArray()) return pictures;
    for (const Json::Value& element : array) {
        AlbumPicture picture;
        if (element.isObject()) {
            JsonReadText(element, "imagePath", picture.imagePath);
            JsonReadText(element, "smallIcon", picture.smallIcon);
            JsonReadText(element, "url", picture.url);
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

int Insert(SqliteDB& db, const std::string& imagesInfo, const AlbumTask& task, int32_t& id) {
    int64_t rowId = 0;
    int rc = db.Insert(
        "INSERT INTO albumTask (imagesInfo, sender, receviver, sendeStatus, timeStamp) VALUES (?, "
        "?, ?, ?, ?)",
        {imagesInfo, task.sender, task.receiver, int64_t{task.status},
         static_cast<int64_t>(GetCurrentSeconds())},
        rowId);
    // On failure the caller's id keeps its old value.
    if (rc == SQLITE_OK) id = static_cast<int32_t>(rowId);
    return rc;
}

int Update(SqliteDB& db, int32_t id, const std::string& imagesInfo, int32_t status) {
    return db.Exec("UPDATE albumTask SET imagesInfo=?, sendeStatus=?, timeStamp=? WHERE id=?",
                   {imagesInfo, int64_t{status}, static_cast<int64_t>(GetCurrentSeconds()),
                    int64_t{id}});
}

int ReadAll(SqliteDB& db, std::vector<AlbumTask>& list) {
    // Rows gather here first, since a query can fail after some rows were already delivered.
    std::vector<AlbumTask> read;
    int rc = db.ForEachRow(
        "SELECT id, imagesInfo, sender, receviver, sendeStatus FROM albumTask ORDER BY id", {},
        [&read](const SqlRow& row) {
            AlbumTask task;
            task.id = static_cast<int32_t>(row.Int(0));
            task.pictures = ReadImagesInfo(std::string(row.Text(1)));
            task.sender = row.Text(2);
            task.receiver = row.Text(3);
            task.status = static_cast<int32_t>(row.Int(4));
            read.push_back(std::move(task));
        });
    if (rc == SQLITE_OK) list.insert(list.end(), read.begin(), read.end());
    return rc;
}

}  // namespace AlbumStore
