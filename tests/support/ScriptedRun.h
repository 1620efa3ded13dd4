#pragma once
// Scripted runs of the binary on the stepped clock, one per language, side by side: the steps are
// written as "T tap X Y" (down, and up 100 ms later), "T shot NAME" (NAME.png in the run's folder)
// or any input-script line; a run may start from the late save.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <span>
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
inline constexpr RunLanguage kThreeLanguages[] = {
    {"en", "LANG=en_GB.UTF-8"}, {"fr", "LANG=fr_FR.UTF-8"}, {"ja", "LANG=ja_JP.UTF-8"}};
inline constexpr RunLanguage kSixLanguages[] = {{"en", "LANG=en_GB.UTF-8"}, {"fr", "LANG=fr_FR.UTF-8"},
                                                {"de", "LANG=de_DE.UTF-8"}, {"es", "LANG=es_ES.UTF-8"},
                                                {"it", "LANG=it_IT.UTF-8"}, {"ja", "LANG=ja_JP.UTF-8"}};

// The input script of the steps, sorted by time; shots go to `dir`.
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

// One run in `dir` (its save in dir/save, the late save's copy when `lateSave`).
inline Proc runSteps(const std::filesystem::path& dir, const RunLanguage& lang,
                     const std::vector<std::string>& steps, int frames, bool lateSave) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "save");
    if (lateSave && !copyLateSave(dir / "save")) return {};
    std::ofstream(dir / "script.txt") << stepScript(dir, steps);
    return runVortana(lang.env, "--headless --stepped-clock --frames " + std::to_string(frames) +
                                    " --resources " + (fs::path(VORTANA_BINARY_DIR) / "data").string() +
                                    " --data-dir " + (dir / "save").string() + " --input " +
                                    (dir / "script.txt").string());
}

// The languages' runs side by side, each in root/<language>.
inline std::vector<Proc> runLanguages(const std::filesystem::path& root,
                                      std::span<const RunLanguage> languages,
                                      const std::vector<std::string>& steps, int frames, bool lateSave) {
    std::vector<std::future<Proc>> runs;
    for (const RunLanguage& l : languages)
        runs.push_back(std::async(std::launch::async,
                                  [&, l] { return runSteps(root / l.name, l, steps, frames, lateSave); }));
    std::vector<Proc> out;
    for (auto& r : runs) out.push_back(r.get());
    return out;
}

}  // namespace testsupport
