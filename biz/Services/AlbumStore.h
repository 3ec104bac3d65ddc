// AlbumStore: the albumTask table (imagesInfo as the compact JSON text of the pictures) and the
// JSON form of an album's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "biz/include/IMessageService.h"

class SqliteDB;

namespace AlbumStore {

// The compact JSON array of the pictures' known members ("imagePath", "smallIcon", "url"; an
// element without any is null) and a line feed.
std::string ImagesInfo(const std::vector<AlbumPicture>& pictures);
// The pictures of an imagesInfo text; none when it is not a JSON array.
std::vector<AlbumPicture> ReadImagesInfo(const std::string& text);

// Inserts a row; the new row's id (read under the same lock) in `id`.
int Insert(SqliteDB& db, const std::string& imagesInfo, const AlbumTask& task, int32_t& id);
int Update(SqliteDB& db, int32_t id, const std::string& imagesInfo, int32_t status);
// Appends every row; the list is unchanged on failure.
int ReadAll(SqliteDB& db, std::vector<AlbumTask>& list);

}  // namespace AlbumStore
