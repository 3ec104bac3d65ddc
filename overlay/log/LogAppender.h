// LogAppender: a sink that receives each finished log line.
#pragma once

namespace VYNFramework {

// Called by the log configuration (open), the shut-down (close) and line delivery (write), always
// under the log mutex of the core that lists the appender.
class LogAppender {
public:
    virtual ~LogAppender() = default;
    // name: the tag of the log files; may be null.
    virtual void open(const char* name) = 0;
    virtual void close() = 0;
    // line: NUL-terminated, without a line break.
    virtual void write(const char* line) = 0;
};

// Prints each line with a line break to standard output.
class LogAppenderConsole final : public LogAppender {
public:
    void open(const char*) override {}
    void close() override {}
    void write(const char* line) override;
};

// Placeholder of the shared-memory output: does nothing.
class LogAppenderShareMem final : public LogAppender {
public:
    void open(const char*) override {}
    void close() override {}
    void write(const char*) override {}
};

}  // namespace VYNFramework
