/*
 * Turns events into one-line JSON objects and hands them to a file and an optional tap. A JsonLine
 * is kept as text with its opening brace and gets the closing one only in text(), so fields can be
 * added or merged until then. Keys and string values pass through one escaper. EventLog swaps its
 * file and tap and writes its lines under a single mutex, so lines from several threads do not
 * mix.
 */
#include "platform/gameservice/EventLog.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Format.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

namespace platform::gameservice {

namespace {
// Length of the well-formed UTF-8 sequence at s[i], 0 when there is none.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative below.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80,
    // which take one byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; k++) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms, values past the Unicode range and the surrogate halves, which UTF-8
    // does not allow.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}
}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
            i++;
        } else if (c < 0x20 || c == 0x7F) {
            switch (c) {
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
            }
            i++;
        } else if (std::size_t n = utf8Length(s, i)) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\\ufffd";
            i++;
        }
    }
    out.push_back('"');
}

void JsonLine::key(std::string_view k) {
    // A size of 1 means only the opening brace is there, so the first field gets no comma.
    if (mText.size() > 1) mText.push_back(',');
    appendJsonString(mText, k);
    mText.push_back(':');
}

JsonLine& JsonLine::str(std::string_view k, std::string_view value) {
    key(k);
    appendJsonString(mText, value);
    return *this;
}

JsonLine& JsonLine::num(std::string_view k, int64_t value) {
    key(k);
    mText += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::real(std::string_view k, double value) {
    key(k);
    // JSON has no way to write infinity or NaN.
    if (!std::isfinite(value)) {
        mText += "null";
        return *this;
    }
    char buf[40];
    // Seventeen significant digits are enough to read the same double back; 0.1 comes out as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", value);
    mText += buf;
    return *this;
}

JsonLine& JsonLine::null(std::string_view k) {
    key(k);
    mText += "null";
    return *this;
}

JsonLine& JsonLine::append(const JsonLine& other) {
    if (other.mText.size() <= 1) return *this;
    if (mText.size() > 1) mText.push_back(',');
    // Copies from index 1 to leave out the other line's opening brace; its closing brace is not
    // part of mText.
    mText.append(other.mText, 1, std::string::npos);
    return *this;
}

EventLog::~EventLog() {
    if (mFd >= 0) ::close(mFd);
}

bool EventLog::open(const std::string& path, std::string& error) {
    bool notRegular = false;
    const int fd = openRegularFileForWriting(path, true, notRegular);
    if (fd < 0) {
        error = core::msg("game service event log ", path, ": ",
                          notRegular ? "not a regular file" : std::strerror(errno));
        return false;
    }
    // The new file is open before the old one is closed, so a failed open leaves the log as it
    // was.
    std::lock_guard<std::mutex> lock(mLock);
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
    mPath = path;
    mWriteFailed = false;
    return true;
}

void EventLog::setTap(std::function<void(const std::string&)> tap) {
    std::lock_guard<std::mutex> lock(mLock);
    mTap = std::move(tap);
}

void EventLog::write(const JsonLine& line) {
    std::string text = line.text();
    std::lock_guard<std::mutex> lock(mLock);
    if (mFd >= 0) {
        // The newline goes out in the same write as the line and is taken off again, so the tap
        // gets the bare JSON.
        text.push_back('\n');
        const int err = writeWhole(mFd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        text.pop_back();
        if (err != 0 && !mWriteFailed)
            log::write(core::msg("gameservice: game service event log ", mPath,
                                 ": cannot write: ", std::strerror(err)));
        mWriteFailed = err != 0;
    }
    // The tap runs with mLock held, so it must not call write, open or setTap on this log.
    if (mTap) mTap(text);
}

}  // namespace platform::gameservice
