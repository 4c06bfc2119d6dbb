#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/*  One harness per parser of outside input. A harness file registers its target with VYR_FUZZ_TARGET: the
    function that takes one input, and the seeds that the project's own writers produce for it. The same
    file builds into a libFuzzer executable (FuzzerEntry.cpp, clang) and into the replay executable that CI
    runs over every seed and every kept reproducer (ReplayMain.cpp, any compiler).

    A harness reports a broken oracle with Fail, which aborts: libFuzzer keeps the input as a crash, and the
    replay exits with an error. */
namespace vyr::fuzz
{
using TargetFunction = void (*)(const std::uint8_t* data, std::size_t size);
using SeedFunction = std::vector<std::string> (*)();

struct Target
{
    const char* name;
    TargetFunction run;
    SeedFunction seeds;
};

bool RegisterTarget(const char* name, TargetFunction run, SeedFunction seeds);
const std::vector<Target>& Targets();
const Target* FindTarget(std::string_view name);

/** Prints what broke and aborts. */
[[noreturn]] void Fail(std::string_view what, std::string_view detail = {});

/** Fails when the two texts differ, showing where. */
void ExpectSame(std::string_view what, std::string_view first, std::string_view second);
} // namespace vyr::fuzz

#define VYR_FUZZ_TARGET(name, run, seeds)                                                                    \
    namespace                                                                                                \
    {                                                                                                        \
    [[maybe_unused]] const bool registered##name = ::vyr::fuzz::RegisterTarget(#name, run, seeds);           \
    }
