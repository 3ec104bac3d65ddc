#include "updater/CHttpGet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "updater/CMyFile.h"
#include "updater/RangeRequest.h"

namespace lumavo::estran {
namespace {

constexpr size_t kJoinBlockBytes = 1 << 20;

// Copies `length` bytes from offset 0 of `in` to offset `at` of `out`.
bool CopyRange(int in, int out, int64_t at, int64_t length) {
    loff_t inOffset = 0;
    loff_t outOffset = at;
    while (length > 0) {
        const ssize_t copied = ::copy_file_range(in, &inOffset, out, &outOffset,
                                                 static_cast<size_t>(length), 0);
        if (copied > 0) {
            length -= copied;
            continue;
        }
        if (copied == 0) return false;
        if (errno == EINTR) continue;
        break;  // not supported between these files: copy through a buffer
    }
    std::vector<char> block(std::min<int64_t>(length, kJoinBlockBytes));
    while (length > 0) {
        const ssize_t got = ::pread(in, block.data(), std::min<int64_t>(length, block.size()), inOffset);
        if (got <= 0) return false;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(out, block.data() + done, got - done, outOffset + done);
            if (put <= 0) return false;
            done += put;
        }
        inOffset += got;
        outOffset += got;
        length -= got;
    }
    return true;
}

}  // namespace

bool CHttpGet::FetchDirect(SegmentTask connection, const std::string& outputPath, int segmentCount) {
    connection.viaProxy = false;
    connection.proxyHost.clear();
    connection.proxyPort = 0;
    return FetchFirst(connection, outputPath, segmentCount);
}

bool CHttpGet::FetchViaProxy(SegmentTask connection, const std::string& outputPath,
                             int segmentCount) {
    connection.viaProxy = true;
    return FetchFirst(connection, outputPath, segmentCount);
}

bool CHttpGet::FetchFirst(const SegmentTask& connection, const std::string& outputPath,
                          int segmentCount) {
    std::optional<int32_t> total;
    RangeRequest request(connection, 0, m_options);
    const RequestEnd end = request.Run(
        [&total](const ReplyHeader& reply) {
            total = FirstReplyTotal(reply);
            return total.has_value();
        },
        {});
    if (end != RequestEnd::Finished || !total) return false;
    m_totalLength = *total;
    return FetchSegments(connection, outputPath, segmentCount);
}

bool CHttpGet::FetchSegments(const SegmentTask& connection, const std::string& outputPath,
                             int segmentCount) {
    m_completed = 0;
    const int32_t size = m_totalLength / segmentCount;
    m_segments.assign(static_cast<size_t>(segmentCount), connection);
    for (int i = 0; i < segmentCount; ++i) {
        SegmentTask& task = m_segments[static_cast<size_t>(i)];
        task.partFile = outputPath + "_" + std::to_string(i);
        task.rangeStart = i * size;
        task.rangeEnd = i == segmentCount - 1 ? m_totalLength : (i + 1) * size;
    }
    std::vector<std::thread> workers;
    workers.reserve(m_segments.size());
    try {
        for (const SegmentTask& task : m_segments)
            workers.emplace_back([this, &task] { SegmentWorker(task); });
    } catch (const std::system_error&) {
        // A worker that could not start leaves its segment uncounted.
    }
    for (std::thread& worker : workers) worker.join();
    if (m_completed != segmentCount) return false;
    return JoinAll(outputPath);
}

void CHttpGet::SegmentWorker(const SegmentTask& task) {
    const int64_t need = int64_t{task.rangeEnd} - task.rangeStart;
    const int64_t have = CMyFile::SizeOf(task.partFile);
    if (have >= need) {
        std::fputs(kSegmentCompleteLine, stdout);
        std::fflush(stdout);
        ++m_completed;
        return;
    }
    std::FILE* part = CMyFile::OpenForUpdate(task.partFile);
    if (part == nullptr) return;
    // Unbuffered: what arrived is on disk even when the process is killed.
    std::setvbuf(part, nullptr, _IONBF, 0);
    if (::fseeko(part, have, SEEK_SET) != 0) {
        std::fclose(part);
        return;
    }
    const int64_t from = task.rangeStart + have;
    int64_t held = have;
    bool writeFailed = false;
    RangeRequest request(task, from, m_options);
    request.Run(
        [this, from](const ReplyHeader& reply) {
            return SegmentReplyMatches(reply, from, m_totalLength);
        },
        [&](const char* data, size_t size) {
            const size_t take = static_cast<size_t>(std::min<int64_t>(size, need - held));
            if (std::fwrite(data, 1, take, part) != take) {
                writeFailed = true;
                return false;
            }
            held += static_cast<int64_t>(take);
            return held < need;
        });
    if (std::fclose(part) != 0) writeFailed = true;
    if (!writeFailed && CMyFile::SizeOf(task.partFile) >= need) ++m_completed;
}

bool CHttpGet::JoinPart(const SegmentTask& task, int out) const {
    const int64_t need = int64_t{task.rangeEnd} - task.rangeStart;
    if (need == 0) return true;
    const int in = ::open(task.partFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const bool copied = CMyFile::SizeOf(task.partFile) >= need && CopyRange(in, out, task.rangeStart, need);
    ::close(in);
    return copied;
}

bool CHttpGet::JoinAll(const std::string& outputPath) const {
    const std::string joined = outputPath + kJoinSuffix;
    const int out = ::open(joined.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) return false;
    bool written = ::ftruncate(out, m_totalLength) == 0;
    for (const SegmentTask& task : m_segments) written = written && JoinPart(task, out);
    written = ::close(out) == 0 && written;
    if (!written) {
        ::unlink(joined.c_str());
        return false;
    }
    for (const SegmentTask& task : m_segments) ::unlink(task.partFile.c_str());
    if ((m_options.accept && !m_options.accept(joined)) || ::rename(joined.c_str(), outputPath.c_str()) != 0) {
        ::unlink(joined.c_str());
        return false;
    }
    return true;
}

}  // namespace lumavo::estran
