// Runs a fuzz target over saved inputs without libFuzzer, so the ordinary build replays
// the seed corpus and every input that once broke a reader. Each argument is a file or a
// folder of files; a crash or a sanitizer report fails the test like any other.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool replay(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the input's size, so that reading one byte too far is caught.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t inputs = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const fs::path root(argv[i]);
        if (!fs::exists(root))
            continue; // a target without regressions yet
        if (fs::is_regular_file(root)) {
            ok = replay(root) && ok;
            ++inputs;
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file())
                continue;
            ok = replay(entry.path()) && ok;
            ++inputs;
        }
    }
    std::printf("replayed %zu inputs\n", inputs);
    // A target whose corpus went missing would pass while testing nothing.
    return ok && inputs > 0 ? 0 : 1;
}
