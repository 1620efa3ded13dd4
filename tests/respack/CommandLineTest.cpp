// The respack command line as a user meets it: help and version on standard output with exit 0,
// a wrong call answered with the usage on the error stream and exit 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A status of -1 means that no exit code was obtained: the pipe could not be opened or the process
// did not exit normally.
struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome respack(const std::string& args) {
    // The process id keeps test processes that run at the same time from writing to the same error
    // file.
    const auto errFile =
        std::filesystem::temp_directory_path() / ("vortana-respack-cli-" + std::to_string(::getpid()));
    // popen captures standard output only, so the error stream goes to a file. The shell splits
    // args into words, so an empty string runs the program with no arguments.
    const std::string cmd =
        std::string(VORTANA_BINARY_DIR) + "/respack " + args + " 2>" + errFile.string() + " </dev/null";
    Outcome r;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) r.out += buf;
    // Output is read to its end before this call waits for the process, so a full pipe cannot
    // block it. The result is a wait status, from which WEXITSTATUS takes the exit code. The error
    // file is complete only after this wait.
    const int st = pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errFile);
    std::ostringstream s;
    s << in.rdbuf();
    r.err = s.str();
    std::filesystem::remove(errFile);
    return r;
}

}  // namespace

TEST(RespackCommandLine, AnswersHelpVersionAndWrongCalls) {
    const std::string usage = "usage: respack build CONTENT_DIR OUT_DIR\n";
    const std::string version = std::string("respack ") + VORTANA_VERSION + "\n";
    enum Where { Out, Err };
    // Malformed calls expect status 2 and the usage text; well-formed calls whose file or folder
    // is missing expect 1 and a specific message.
    struct Case {
        const char* args;
        int status;
        Where where;         // the stream that carries the answer; the other stays empty
        std::string starts;  // how the answer begins
    } cases[] = {
        {"--help", 0, Out, usage},
        {"--version", 0, Out, version},
        {"", 2, Err, usage},
        {"--help more", 2, Err, usage},
        {"--version more", 2, Err, usage},
        {"--verbose", 2, Err, usage},
        {"build only-one-folder", 2, Err, usage},
        {"dump /dev/null not-a-number", 2, Err, usage},
        {"dump /nonexistent-vortana-file", 1, Err, "respack: cannot read /nonexistent-vortana-file"},
        {"verify /nonexistent-vortana-folder", 1, Err,
         "respack: /nonexistent-vortana-folder/res.bin: missing"},
    };
    for (const auto& c : cases) {
        const Outcome r = respack(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        const std::string& answer = c.where == Out ? r.out : r.err;
        const std::string& other = c.where == Out ? r.err : r.out;
        // Only the beginning is compared, since more text may follow the expected start.
        EXPECT_EQ(answer.substr(0, c.starts.size()), c.starts) << c.args;
        EXPECT_EQ(other, "") << c.args;
    }
    EXPECT_EQ(respack("--version").out, version) << "one line, nothing more";
    EXPECT_EQ(respack("--help").out, respack("").err) << "help and a wrong call show the same usage";
}
