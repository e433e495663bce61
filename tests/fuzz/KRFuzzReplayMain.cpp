// Runs a fuzz target over files instead of generated inputs: every file given, and every file
// below each folder given, in name order; a folder that does not exist holds nothing (a target
// may have no regressions yet), but a run without any input fails. CI runs each target's corpus
// and regressions this way, so no input that ever failed can fail again unnoticed, and no time
// goes to fuzzing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path(argv[i]);

        if (fs::is_directory(path))
        {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        }
        else if (fs::is_regular_file(path))
        {
            inputs.push_back(path);
        }
        else
        {
            std::fprintf(stderr, "nothing at %s\n", argv[i]);
        }
    }

    std::sort(inputs.begin(), inputs.end());

    if (inputs.empty())
    {
        std::fprintf(stderr, "no inputs to run\n");
        return 1;
    }

    for (const auto& input : inputs)
    {
        // Named first, so that the log of a crash or a hang says which input it was.
        std::fprintf(stderr, "%s\n", input.c_str());
        std::ifstream in(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }

    std::printf("ran %zu inputs\n", inputs.size());
    return 0;
}
