#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "build") {
        std::filesystem::create_directories(argv[3]);
        std::ofstream(std::filesystem::path(argv[3]) / "res.bin", std::ios::binary);
        return 0;
    }
    std::fprintf(stderr, "usage: respack build CONTENT_DIR OUT_DIR\n");
    return 2;
}
