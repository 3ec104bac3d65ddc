// Album sharing of the message service: shared albums uploaded picture by picture on an executor
// worker, received albums downloaded, checked, given thumbnails and moved into the picture folder.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "biz/Database/LocalDatabases.h"
#include "biz/Database/SqliteDB.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Services/AlbumStore.h"
#include "biz/Services/MessageService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/StringUtil.h"
#include "biz/Tools/Utilities.h"
#include "biz/include/ITaskService.h"
#include "biz/include/Notice.h"
#include "platform/atomicfile/AtomicFile.h"
#include "platform/image/Image.h"

namespace {

// Must equal kFamilyAlbum in MessageService.cpp: StoreMessage hands this number to AfterStored,
// which chooses the album requests by it.
constexpr int kAlbumFamily = 2;

// Runs the service's album queue on an executor worker.
class ShareAlbumTask final : public ITask {
public:
    // The task keeps just a reference, so the service has to outlive it. Release deletes the
    // object, which therefore must come from new, as in ShareAlbum, and must not be touched
    // afterwards.
    explicit ShareAlbumTask(MessageService& service) : m_service(service) {}
    void Run() override { m_service.DoAlbumTask(); }
    void Release() override { delete this; }

private:
    MessageService& m_service;
};

// The canonical form of an existing path; empty when it cannot be resolved.
std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The picture format a received picture's URL announces (.jpg .jpeg .png .bmp, any case), and
// its extension; Unknown for any other.
lumavo::image::ImageFormat AlbumUrlFormat(const std::string& url, std::string& extension) {
    const size_t slash = url.find_last_of('/');
    const size_t dot = url.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return lumavo::image::ImageFormat::Unknown;
    }
    extension = url.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".jpg" || extension == ".jpeg") return lumavo::image::ImageFormat::Jpeg;
    if (extension == ".png") return lumavo::image::ImageFormat::Png;
    if (extension == ".bmp") return lumavo::image::ImageFormat::Bmp;
    return lumavo::image::ImageFormat::Unknown;
}

// Compares the file's first bytes with the format its name announced. Eight bytes hold the longest
// of the three signatures, that of PNG. The count really read goes along, so a shorter file is
// judged by what it has; a file that cannot be opened is a mismatch.
bool ContentMatches(const std::string& path, lumavo::image::ImageFormat format) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t head[8] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return lumavo::image::SniffImageFormat(head, got) == format;
}

// The URLs of the comma-separated list.
std::vector<std::string> SplitAlbumUrls(const std::string& body) {
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty body gives one empty
    // entry. ReceiveAlbum stores such an entry without a picture, as it announces no known format.
    std::vector<std::string> urls;
    size_t start = 0;
    for (size_t comma; (comma = body.find(',', start)) != std::string::npos; start = comma + 1) {
        urls.push_back(body.substr(start, comma - start));
    }
    urls.push_back(body.substr(start));
    return urls;
}

// A file that cannot be examined counts as 0 bytes and adds nothing to the album's total.
uint64_t FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// "dir/name.jpg" -> "dir/name-smallIcon.jpg".
std::string ThumbnailPath(const std::string& path) {
    // The dot must lie behind the last slash, or a folder name would be split: "a.b/pic" becomes
    // "a.b/pic-smallIcon".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + "-smallIcon";
    }
    return path.substr(0, dot) + "-smallIcon" + path.substr(dot);
}

}  // namespace

int MessageService::ShareAlbum(std::string receiver, std::vector<std::string> paths) {
    AlbumTask task;
    for (std::string& path : paths) task.pictures.push_back({std::move(path), {}, {}});
    task.receiver = std::move(receiver);
    task.sender = Own().keloNumber;
    // Storing comes before queueing because it changes the task: it sets the id by which
    // DoAlbumTask later updates the row, and it may move a picture to a new path, which the upload
    // must then read.
    StoreAlbumTask(task);
    {
        std::lock_guard<std::mutex> guard(m_albumLock);
        m_albumQueue.push_back(task);
    }
    // A running DoAlbumTask empties the whole queue, so a later task may find nothing and return
    // at once. The 0 below says just that the album was queued; the outcome arrives as
    // NOTICE_ALBUM_SHARE_RESULT.
    ServiceManager::QueueTask(new ShareAlbumTask(*this));
    return 0;
}

int MessageService::ReadAlbumTasks(std::vector<AlbumTask>& list) {
    return AlbumStore::ReadAll(*UserDb(), list);
}

int MessageService::StoreAlbumTask(AlbumTask& task) {
    const std::string albumFolder = CanonicalPath(UserSubfolder("album"));
    for (AlbumPicture& picture : task.pictures) {
        const std::string real = picture.imagePath.empty() ? std::string() : CanonicalPath(picture.imagePath);
        // Canonical paths settle ".." and symbolic links before the comparison, and the added
        // slash keeps a neighbour such as "album2/x.jpg" from matching "album". Pictures from
        // elsewhere stay where they are.
        if (!albumFolder.empty() && real.rfind(albumFolder + "/", 0) == 0) FileReceivedPicture(picture);
    }
    int32_t id = 0;
    const int rc = AlbumStore::Insert(*UserDb(), AlbumStore::ImagesInfo(task.pictures), task, id);
    if (rc == SQLITE_OK) task.id = id;
    return rc;
}

void MessageService::FileReceivedPicture(AlbumPicture& picture) {
    // The thumbnail comes first and stays beside the download, since its name derives from the
    // path that is replaced below.
    const std::string thumbnail = ThumbnailPath(picture.imagePath);
    if (MakeThumbnail(picture.imagePath, thumbnail) == 0) picture.smallIcon = thumbnail;
    std::string pictures;
    if (GetPicturesFolder(pictures) != 0) return;
    const std::string target =
        pictures + "/" + picture.imagePath.substr(picture.imagePath.find_last_of('/') + 1);
    // The original goes only after the copy has succeeded; otherwise imagePath keeps naming the
    // file in the album folder.
    if (lumavo::CopyFileAtomically(picture.imagePath, target)) {
        unlink(picture.imagePath.c_str());
        picture.imagePath = target;
    }
}

bool MessageService::UploadAlbumPicture(const std::string& path, std::string& url) {
    // The request can live on the stack because the send is synchronous. A failed upload shows as
    // an empty m_url.
    ProtocolUploadFile upload(this);
    upload.m_category = "album";
    upload.m_filePath = path;
    HttpClient::SendRequestSync(&upload, new RequestHolder(), HTTP_UPLOAD_FILE);
    url = upload.m_url;
    return !url.empty();
}

void MessageService::DoAlbumTask() {
    for (;;) {
        AlbumTask task;
        {
            // The lock covers just the removal from the queue, so ShareAlbum can add albums while
            // uploads run.
            std::lock_guard<std::mutex> guard(m_albumLock);
            if (m_albumQueue.empty()) return;
            task = std::move(m_albumQueue.front());
            m_albumQueue.pop_front();
        }
        std::vector<AlbumPicture> images;
        std::vector<std::string> urls;
        for (const AlbumPicture& picture : task.pictures) {
            AlbumPicture element;
            if (UploadAlbumPicture(picture.imagePath, element.url)) {
                urls.push_back(element.url);
            } else {
                BIZ_LOG("发送给：%s 的 图片：%s 上传失败", task.receiver.c_str(),
                        picture.imagePath.c_str());
            }
            // A picture whose upload failed is listed too, with an empty url, so the stored list
            // keeps its length and order.
            element.imagePath = picture.imagePath;
            images.push_back(std::move(element));
        }
        // For an album of three pictures, three uploads give 10, one or two give 5 and none gives
        // 0. Only 10 goes on to the receiver; with 5 or 0 just the row and the notice tell the
        // result.
        const int32_t status = urls.empty() ? 0 : urls.size() == task.pictures.size() ? 10 : 5;
        const std::string imagesInfo = AlbumStore::ImagesInfo(images);
        if (status == 10) {
            const OwnAccount own = Own();
            ProtocolAlbumMessage message(this);
            message.m_accessToken = own.accessToken;
            message.m_operation = ALBUM_MSG_SEND_PICTURES;
            message.m_sender = own.keloNumber;
            message.m_receiver = task.receiver;
            message.m_images = urls;
            HttpClient::SendRequestSync(&message, new RequestHolder(), HTTP_POST);
            ServiceManager* manager = ServiceManager::Instance();
            if (SIPClientService* sip = manager ? manager->GetSIPClientService() : nullptr) {
                // Sent after the server request, because "SM1" makes OnNotice on the receiving
                // side fetch new albums, which the server should hold by then.
                sip->SendShortMsg(task.receiver, AnsiToUtf8("SM1:相册分享"));
            }
            MessageInfo sent;
            sent.msgId = sent.folderId = CreateGuidString();
            sent.sender = own.keloNumber;
            sent.receiver = task.receiver;
            // Cuts trailing line breaks. For text of line breaks alone, find_last_not_of gives
            // npos, and npos + 1 wraps to 0, which leaves an empty body.
            sent.body = imagesInfo.substr(0, imagesInfo.find_last_not_of('\n') + 1);
            // Marked as read, so AfterStored sends no requests for an id that was made here.
            sent.readStatus = 1;
            sent.title = "相册分享";
            sent.type = "share_album";
            sent.isDownLoad = 1;
            sent.time = GetCurrentTimeText();
            StoreMessage(kAlbumFamily, sent);
        }
        // The row is updated before the notice goes out, so whoever reads the tasks on that notice
        // finds the final status.
        AlbumStore::Update(*UserDb(), task.id, imagesInfo, status);
        auto* notice = new Notice(0, task.receiver);
        notice->value = status;
        ServiceManager::Post(NOTICE_ALBUM_SHARE_RESULT, notice);
    }
}

// Reached from SetMessage once an album message's content has arrived. The task is stored but not
// queued, so DoAlbumTask does not upload it.
void MessageService::ReceiveAlbum(const MessageInfo& message) {
    AlbumTask task;
    task.receiver = Own().keloNumber;
    task.sender = message.sender;
    task.status = -5;
    // Pictures come from other users: every entry is kept, but at most what one album of ours
    // holds is fetched, one by one within the bytes an album may take.
    const uint64_t budget = BizSettings::Current()->maxAlbumBytes;
    uint64_t taken = 0;
    bool full = false;
    size_t notFetched = 0;
    for (const std::string& url : SplitAlbumUrls(message.body)) {
        AlbumPicture picture;
        picture.url = url;
        // Counts the entries so far, including those without a picture, and once set stays set for
        // the rest of the list.
        full = full || task.pictures.size() >= kMaxAlbumPictures;
        std::string extension, path;
        const lumavo::image::ImageFormat format = AlbumUrlFormat(url, extension);
        // Web URLs of picture files only, kept only when their bytes are what the name says.
        const bool wanted = format != lumavo::image::ImageFormat::Unknown &&
                            (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0);
        // The file name is the MD5 of the URL plus one of the four known extensions, so no other
        // text from the sender enters the path. An entry that is not wanted, or comes after the
        // limit, gets -1 like a failed download.
        const int got =
            wanted && !full ? DownloadToUserFolder(url, "album", MD5String(url), path, extension) : -1;
        if (wanted && full) {
            ++notFetched;
        } else if (got == 0 && (taken += FileBytes(path)) > budget) {  // -2: already here, nothing fetched
            // The size is known only after the download, so the picture that passes the budget is
            // deleted again. With a budget of 100 bytes and pictures of 60, 50 and 10, the second
            // brings the total to 110 and is removed, and full then bars the third as well.
            unlink(path.c_str());
            full = true;
            ++notFetched;
        } else if (got != -1 && ContentMatches(path, format)) {
            // Holds for a fresh download and for a file found in place (-2) alike; both had their
            // bytes checked.
            picture.imagePath = path;
        } else if (got != -1) {
            BIZ_LOG("received picture refused : %s", path.c_str());
            // The entry keeps its URL but gets no path. With the file gone, a later message with
            // the same URL downloads again instead of meeting the refused file.
            unlink(path.c_str());
        }
        task.pictures.push_back(std::move(picture));
    }
    if (notFetched > 0) {
        BIZ_LOG("album of %s: %zu of %zu pictures not fetched, beyond %zu pictures or %llu bytes",
                message.sender.c_str(), notFetched, task.pictures.size(), kMaxAlbumPictures,
                static_cast<unsigned long long>(budget));
    }
    StoreAlbumTask(task);
}
