#pragma once
// A saved file found damaged is never dropped: it is renamed beside itself for inspection, with
// one line in the log, before a new one takes its place.
#include <string>
#include <vector>

namespace platform {

// Renames path to the first free one of path + ".damaged", path + ".damaged.1", ".damaged.2", ...
// (an earlier damaged copy, or anything else at a name, is never replaced), and each path + suffix
// of `companions` that exists to the chosen name + suffix (files that belong to it, such as a
// journal); then logs "PATH: WHY; set aside as CHOSEN". 0, or the errno of the first rename that
// failed (nothing is logged then).
int setAsideDamaged(const std::string& path, const std::string& why,
                    const std::vector<std::string>& companions = {});

}  // namespace platform
