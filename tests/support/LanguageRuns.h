#pragma once
// The binary on the stepped clock in several languages side by side, each run in a folder of its
// own, driven by a short list of steps: "T tap X Y" (a press, and its release 100 ms later),
// "T shot NAME" (the frame into the run's folder as NAME.png) or any other script line.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "support/LateSave.h"
#include "support/RunVortana.h"

namespace testsupport {

struct RunLanguage {
    const char* name;
    const char* env;
};

inline const std::vector<RunLanguage>& threeLanguages() {
    static const std::vector<RunLanguage> l = {
        {"en", "LANG=en_GB.UTF-8"}, {"fr", "LANG=fr_FR.UTF-8"}, {"ja", "LANG=ja_JP.UTF-8"}};
    return l;
}

inline const std::vector<RunLanguage>& sixLanguages() {
    static const std::vector<RunLanguage> l = {{"en", "LANG=en_GB.UTF-8"}, {"fr", "LANG=fr_FR.UTF-8"},
                                               {"de", "LANG=de_DE.UTF-8"}, {"es", "LANG=es_ES.UTF-8"},
                                               {"it", "LANG=it_IT.UTF-8"}, {"ja", "LANG=ja_JP.UTF-8"}};
    return l;
}

// The input script of the steps, sorted by time.
inline std::string stepScript(const std::filesystem::path& dir, const std::vector<std::string>& steps) {
    std::vector<std::pair<int, std::string>> lines;
    for (const std::string& s : steps) {
        const int t = std::stoi(s);
        const std::string rest = s.substr(s.find(' ') + 1);
        if (rest.rfind("tap ", 0) == 0) {
            const std::string at = rest.substr(4);
            lines.push_back({t, std::to_string(t) + " down 0 " + at});
            lines.push_back({t + 100, std::to_string(t + 100) + " up 0 " + at});
        } else if (rest.rfind("shot ", 0) == 0) {
            lines.push_back({t, std::to_string(t) + " shot " + (dir / (rest.substr(5) + ".png")).string()});
        } else {
            lines.push_back({t, s});
        }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& l : lines) out += l.second + "\n";
    return out;
}

// One run per language in root/<language>, all at once, each starting from the late save; the
// steps of a language come from `steps`.
template <class Steps>
std::vector<Proc> runOnLateSave(const std::filesystem::path& root, const std::vector<RunLanguage>& languages,
                                Steps&& steps, int frames) {
    namespace fs = std::filesystem;
    std::vector<std::future<Proc>> runs;
    for (const RunLanguage& l : languages)
        runs.push_back(std::async(std::launch::async, [&, l] {
            const fs::path dir = root / l.name;
            fs::create_directories(dir);
            if (!copyLateSave(dir / "save")) return Proc{};
            std::ofstream(dir / "script.txt") << stepScript(dir, steps(std::string(l.name)));
            return runVortana(l.env,
                              "--headless --stepped-clock --frames " + std::to_string(frames) +
                                  " --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                  " --data-dir " + (dir / "save").string() + " --input " +
                                  (dir / "script.txt").string(),
                              240);
        }));
    std::vector<Proc> out;
    for (auto& r : runs) out.push_back(r.get());
    return out;
}

}  // namespace testsupport
