// One signed overflow, the kind a host's sample time near INT64_MAX once caused: the sanitizer
// build must stop here, not print a line and carry on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    // The frame comes from the command line, so the compiler cannot fold the sum away.
    const std::int64_t frame = argc > 1 ? std::strtoll (argv[1], nullptr, 10) : 0;
    const std::int64_t next = frame + 512;
    std::printf ("carried on to frame %lld\n", (long long) next);
    return 0;
}
