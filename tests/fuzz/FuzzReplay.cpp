// Runs a fuzz harness over files instead of under the fuzzer: the ordinary build replays the
// committed corpus and every input that once broke something, without clang or sanitizers.
// Arguments are folders (every file in them, in name order) and single files; a folder that
// does not exist holds nothing (a harness that never broke has no breakers yet).

#include "FuzzHarness.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


namespace
{
// The fuzz runs stop an input at 2 GiB of memory; without a sanitizer the nearest stand-in is a
// cap on address space, so an input that asks for gigabytes fails here too instead of passing on
// a machine that happens to have them.
constexpr rlim_t addressSpaceCap = rlim_t (4) << 30;

std::vector<std::filesystem::path> inputsIn (const std::filesystem::path& place)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory (place))
    {
        for (const auto& entry : std::filesystem::directory_iterator (place))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back (entry.path());
        std::sort (files.begin(), files.end());
    }
    else if (std::filesystem::is_regular_file (place))
        files.push_back (place);
    return files;
}
} // namespace

int main (int argc, char** argv)
{
    const rlimit cap { addressSpaceCap, addressSpaceCap };
    setrlimit (RLIMIT_AS, &cap);

    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const auto files = inputsIn (argv[i]);
        for (const auto& file : files)
        {
            std::ifstream in (file, std::ios::binary);
            const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            // Printed first: when an input ends the process, the last name shown is the culprit.
            std::printf ("%s (%zu bytes)\n", file.string().c_str(), bytes.size());
            std::fflush (stdout);
            LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
            ++replayed;
        }
    }
    std::printf ("%zu inputs replayed\n", replayed);
    return replayed > 0 ? 0 : 1;
}
