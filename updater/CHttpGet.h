// One download: the first request learns the package length, then one worker thread per
// segment fetches its byte range into its part file ("<output>_<i>"), resuming from the part
// file's length; when every range is complete the parts are joined into "<output>.joining",
// which takes the output's name once the caller's check accepts it.
//
// A segment counts as complete only when its part file holds its whole range. A segment whose
// request fails, is refused, times out or ends early stays uncounted and keeps its part file;
// the download is then abandoned and a later one resumes. The calling thread blocks until every
// worker has ended; the completed-segment counter is the only state the workers share.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "updater/DownloadOptions.h"
#include "updater/SegmentTask.h"

namespace lumavo::estran {

inline constexpr int kMaxSegments = 50;
inline constexpr char kJoinSuffix[] = ".joining";
// Written to the standard output for a segment whose part file is already complete.
inline constexpr char kSegmentCompleteLine[] = "文件下载成功！下载结束！\n";

class CHttpGet {
public:
    explicit CHttpGet(DownloadOptions options) : m_options(std::move(options)) {}

    // The first request straight to the server, then FetchSegments. `connection` holds the
    // server (and proxy) fields of a SegmentTask; true when the package file was written.
    bool FetchDirect(SegmentTask connection, const std::string& outputPath, int segmentCount);
    // The same through the CONNECT tunnel of connection.proxyHost:proxyPort.
    bool FetchViaProxy(SegmentTask connection, const std::string& outputPath, int segmentCount);

    // Package length from the first request; 0 until it arrived.
    int32_t TotalLength() const { return m_totalLength; }

private:
    bool FetchFirst(const SegmentTask& connection, const std::string& outputPath, int segmentCount);
    bool FetchSegments(const SegmentTask& connection, const std::string& outputPath, int segmentCount);
    void SegmentWorker(const SegmentTask& task);
    // Copies the segment's range from its part file into `out`; false on a read or write error.
    bool JoinPart(const SegmentTask& task, int out) const;
    bool JoinAll(const std::string& outputPath) const;

    DownloadOptions m_options;
    int32_t m_totalLength = 0;
    std::vector<SegmentTask> m_segments;
    std::atomic<int> m_completed{0};
};

}  // namespace lumavo::estran
