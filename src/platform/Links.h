#pragma once
// Opening links: only http and https URLs, handed to xdg-open as one argument of an argument
// list (never through a shell). In record-only mode (headless runs, tests) nothing is started;
// the caller logs the URL instead.
#include <string>

namespace platform {

class Links {
  public:
    enum class Result { Opened, Recorded, Refused, Failed };

    // An absolute http or https URL with a host and no spaces or control characters.
    static bool isOpenable(const std::string& url);
    // Opens url (or only records it); why tells what happened in words.
    static Result open(const std::string& url, std::string& why);
    // Default true: nothing is spawned until the shell says there is a desktop to open on.
    static void setRecordOnly(bool recordOnly);
    static bool isRecordOnly();
    // Collects the exit status of finished xdg-open processes (never waits).
    static void reap();
};

}  // namespace platform
