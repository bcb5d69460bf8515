#pragma once

#include "Person.h"
#include "RecordSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lendvault::test {

// Names of the entries in `directory`, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh directory under the system's temporary folder, removed with
// everything in it at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("lendvault-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(m_path))
                break;
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

    std::vector<std::string> entries() const { return entryNames(m_path); }

private:
    std::filesystem::path m_path;
};

// Why symbolic links cannot be made in `dir`; empty when they can. Only
// Windows may refuse: it lets a process make them with a privilege or in
// developer mode, and some C++ runtimes there cannot make them at all.
inline std::string symlinksUnavailable(const TempDir& dir)
{
#ifdef _WIN32
    std::error_code ec;
    const std::filesystem::path probe = dir / "symlink-probe";
    std::filesystem::create_symlink("target", probe, ec);
    if (ec)
        return "symbolic links cannot be made here: " + ec.message();
    std::filesystem::remove(probe, ec);
#else
    (void)dir;
#endif
    return {};
}

#ifdef _WIN32
// The file held open by "another program" for as long as this object lives,
// sharing only what `share` allows (FILE_SHARE_READ, ...): Windows refuses
// what others do with a file against its open handles' share modes.
class HeldOpen {
public:
    HeldOpen(const std::filesystem::path& file, DWORD share)
        : m_handle(::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr))
    {
        EXPECT_NE(m_handle, INVALID_HANDLE_VALUE) << file << ": error " << ::GetLastError();
    }
    ~HeldOpen()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    HANDLE m_handle;
};
#endif

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << file;
}

inline std::optional<std::string> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Deterministic bytes of every value, NULs included, so that records carry
// bytes after their terminators and fields without any.
inline std::string patternBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// A table row's tag as a test name: letters and digits, the rest '_'.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.tag; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

inline std::string recordBytes(const RecordSequence& records)
{
    std::string bytes;
    for (const RecordSequence::Piece& piece : records.pieces())
        bytes.append(reinterpret_cast<const char*>(piece.records), piece.count * RecordSize);
    return bytes;
}

} // namespace lendvault::test
