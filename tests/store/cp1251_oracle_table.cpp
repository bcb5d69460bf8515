// Writes the Windows-1251 oracle's answers as a C++ table, for test runs on
// a system without iconv. Built and run on the build machine, with its
// glibc: cp1251_oracle_table <output file>
#include "Cp1251Oracle.h"

#include <cstdio>
#include <fstream>

using namespace lendvault::test;

namespace {

void writeBytes(std::ostream& out, const std::optional<std::string>& bytes)
{
    if (!bytes) {
        out << "{-1, nullptr}";
        return;
    }
    out << '{' << bytes->size() << ", \"";
    for (const char c : *bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out << hex;
    }
    out << "\"}";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    if (!oracleDecode('A')) {
        std::fprintf(stderr, "iconv has no WINDOWS-1251 converter\n");
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Written by cp1251_oracle_table from glibc's iconv; do not edit.\n";
    out << "inline constexpr OracleBytes OracleDecodeTable[256] = {\n";
    for (int b = 0; b < 256; ++b) {
        out << "    ";
        writeBytes(out, oracleDecode(static_cast<unsigned char>(b)));
        out << ",\n";
    }
    out << "};\ninline constexpr OracleEncoding OracleEncodeTable[] = {\n";
    for (char32_t cp = 0; cp < OracleCodePointEnd; ++cp) {
        if (!isOracleCodePoint(cp))
            continue;
        if (const auto bytes = oracleEncode(cp)) {
            out << "    {0x" << std::hex << static_cast<unsigned long>(cp) << std::dec << ", ";
            writeBytes(out, bytes);
            out << "},\n";
        }
    }
    out << "};\n";
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
