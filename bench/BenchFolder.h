#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace lendvault::bench {

// Where fixtures are written: LENDVAULT_BENCH_DIR, else the system's
// temporary folder.
inline std::filesystem::path benchRoot()
{
    if (const char* dir = std::getenv("LENDVAULT_BENCH_DIR"))
        return dir;
    return std::filesystem::temp_directory_path();
}

// One fixture per size for the whole run, built when first asked for.
template <typename Fixture>
Fixture& fixtureFor(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<Fixture>> fixtures;
    auto& f = fixtures[n];
    if (!f)
        f = std::make_unique<Fixture>(n);
    return *f;
}

} // namespace lendvault::bench
