// Loads fuzzer input as a category file through the store, decodes every
// field of every record the way the window shows it, adds and deletes a
// record through the store, and saves it again; every Date is read as a
// loan date too.
#include "CategoryStore.h"
#include "LoanDate.h"
#include "MemoryFileSystem.h"
#include "Require.h"
#include "Person.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace lendvault;

using fuzz::require;

// Well-formed UTF-8 with the number of code points it holds; -1 when it is not
// (overlong forms, surrogates and values past U+10FFFF included).
long utf8CodePoints(std::string_view s)
{
    long count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        char32_t cp;
        if (b < 0x80) {
            n = 1;
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4;
            cp = b & 0x07;
        } else {
            return -1;
        }
        if (i + n > s.size())
            return -1;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        i += n;
    }
    return count;
}

template <std::size_t N>
void checkField(const char (&field)[N])
{
    const std::string_view bytes = fieldBytes(field);
    require(bytes.data() == field && bytes.size() <= N, "field read stays inside its field");
    const void* nul = std::memchr(field, 0, N);
    const std::size_t expected = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N;
    require(bytes.size() == expected, "field read stops at the first NUL or the field's end");
    // Every Windows-1251 byte is one character on screen.
    const std::string text = fieldText(field);
    require(utf8CodePoints(text) == static_cast<long>(bytes.size()), "display text is valid UTF-8, one character per byte");
}

// Whatever a Date says, reading it on any day is safe, and a date read is
// a calendar day of this era; a lend date written without a year is never
// after the day it is read on.
void checkLoanDate(std::string_view text)
{
    for (const DayNumber today : {dayNumber(1900, 1, 1), dayNumber(2024, 2, 29), dayNumber(2099, 12, 31)}) {
        const std::optional<LoanDate> date = parseLoanDate(text, today);
        if (!date)
            continue;
        require(date->day >= dayNumber(1900, 1, 1) && date->day <= dayNumber(9999, 12, 31), "a date read is a real day");
        const bool hasYear = text.find_first_of("/-") != std::string_view::npos ||
                             std::count(text.begin(), text.end(), '.') == 2;
        if (date->kind == LoanDate::Kind::Lent && !hasYear)
            require(date->day <= today, "a lend date without a year is not in the future");
    }
}

void checkLoanDate(const tagPerson& r)
{
    checkLoanDate(fieldBytes(r.Date));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);

    // How the bytes arrive is taken from the input without consuming it, so
    // that the seed files are read as the exact files they are.
    fuzz::MemoryFileSystem memory;
    const unsigned char shape = size ? data[size / 2] : 0;
    memory.chunk = (shape & 0x80) ? (shape & 0x3F) + 1 : 0;
    memory.interrupt = (shape & 0x40) != 0;
    const bool grew = size && (data[0] & 0x01) && (shape & 0x20);
    memory.sizeSkew = grew ? RecordSize : 0;

    const std::filesystem::path dir = "data";
    CategoryStore store(dir, memory);
    // Leftovers are cleared only under the folder lock; any real folder
    // stands in for the memory one.
    store.holdLock(FolderLock::acquire("."));
    require(store.lock().held(), "the folder lock is taken");
    const Category category = Category::Books;
    const std::filesystem::path file = store.filePath(category);
    memory.files[file] = content;
    // A leftover of an interrupted save, which loading must clear away.
    memory.files[dir / ".books.db.Ab12Cd.tmp"] = "stale";

    const LoadOutcome loaded = store.LoadCategory(category);
    require(!memory.files.count(dir / ".books.db.Ab12Cd.tmp"), "stale temporary removed");
    if (grew) {
        // Never as long as it was measured: the file is reported, never written.
        require(loaded.status == ReadResult::Status::Failed, "a file that keeps changing fails to load");
        require(store.sequence(category).empty(), "nothing of it is kept");
        require(store.append(category, tagPerson("new", "", "", "", "")).status == SaveOutcome::Status::Unreadable,
                "a change to it is refused");
        require(store.SaveCategory(category).status == SaveOutcome::Status::Unreadable, "the close refuses too");
        require(memory.files.at(file) == content, "the file is untouched");
        return 0;
    }
    require(loaded.status == ReadResult::Status::Ok, "any bytes at all load");

    const RecordSequence& records = store.sequence(category);
    const std::size_t count = size / RecordSize;
    require(records.size() == count, "floor(length / 180) records");
    require(count == 0 || std::memcmp(records.data(), data, count * RecordSize) == 0, "records hold the file's bytes");

    for (const tagPerson& r : records) {
        checkField(r.Name);
        checkField(r.Description);
        checkField(r.Person);
        checkField(r.Phone);
        checkField(r.Date);
        checkLoanDate(r);
    }
    // Any bytes at all as one text too, longer than a field can hold.
    checkLoanDate(std::string_view(content).substr(0, 64));

    // An addition lands behind the whole records, whether it is appended or
    // the file (with a partial tail) is replaced; a deletion replaces it.
    const tagPerson added("added", "", "", "", "");
    require(store.append(category, added).status == SaveOutcome::Status::Saved, "an addition is saved");
    std::string expected = content.substr(0, count * RecordSize);
    expected.append(reinterpret_cast<const char*>(&added), RecordSize);
    require(memory.files.at(file) == expected, "the file holds the records and the addition");
    require(store.remove(category, 0).status == SaveOutcome::Status::Saved, "a deletion is saved");
    expected.erase(0, RecordSize);
    require(memory.files.at(file) == expected, "the file lost its first record");
    if (!records.empty()) {
        const tagPerson edited("edited", "", "", "", "");
        require(store.replaceRecord(category, 0, edited).status == SaveOutcome::Status::Saved, "an edit is saved");
        expected.replace(0, RecordSize, reinterpret_cast<const char*>(&edited), RecordSize);
        require(memory.files.at(file) == expected, "the file holds the edit in place");
    }

    // Every change is in the file already: the close leaves it as it is.
    const SaveOutcome saved = store.SaveCategory(category);
    require(saved.status == SaveOutcome::Status::Skipped, "saving finds nothing to write");
    require(memory.files.size() == 1, "saving leaves one file behind");
    require(memory.files.at(file) == expected, "saved file is the whole records, byte for byte");
    return 0;
}
