#pragma once
// The game service's event log: one JSON object per line for every request, the fault applied to
// it and its completion, so tests and people can follow the order of events.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::gameservice {

// One JSON object, built field by field.
class JsonLine {
  public:
    JsonLine& str(std::string_view key, std::string_view value);
    JsonLine& num(std::string_view key, int64_t value);
    JsonLine& real(std::string_view key, double value);
    JsonLine& null(std::string_view key);
    // The fields of other, after these.
    JsonLine& append(const JsonLine& other);
    std::string text() const { return mText + "}"; }

  private:
    void key(std::string_view k);
    std::string mText = "{";
};

// Appends s as a JSON string literal: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view s);

class EventLog {
  public:
    ~EventLog();
    // Appends to path (created when missing); false with error set when it cannot be opened or
    // is not a regular file (a FIFO or a device is never waited on).
    bool open(const std::string& path, std::string& error);
    // Also hands every line to tap (tests).
    void setTap(std::function<void(const std::string&)> tap);
    // A line that cannot be written is reported in one log line, and again only after a line
    // was written since.
    void write(const JsonLine& line);

  private:
    std::mutex mLock;
    int mFd = -1;
    std::string mPath;
    bool mWriteFailed = false;
    std::function<void(const std::string&)> mTap;
};

}  // namespace platform::gameservice
