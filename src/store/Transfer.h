#pragma once

#include "CategoryStore.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lendvault {

// The header row of an exported register.
inline constexpr std::string_view CsvHeader = "category,name,description,person,phone,date";

// Every record of the seven categories as UTF-8 CSV: the header, then one
// row per record in category and record order, the category named by its
// file name.
std::string exportCsv(const CategoryStore& store);

struct ImportResult {
    struct Problem {
        std::size_t line;
        std::string message;
    };
    // Set when the text is not an export at all; nothing was imported.
    std::string refusal;
    std::size_t rows = 0;      // data rows read
    std::size_t imported = 0;  // records the category files now hold
    std::size_t cut = 0;       // of them, records whose texts were cut to fit
    std::vector<Problem> skipped;  // rows not imported, and why
    std::vector<Problem> cutRows;  // rows imported cut, and which texts
    // Categories whose files did not take their rows (they stay unsaved).
    std::vector<SaveOutcome> failures;
};

// Appends the rows of `csv` to their categories, each category's rows with
// one durable write. A row whose texts a record cannot hold whole (too long
// for the field in Windows-1251, or with a character it has no form for) is
// skipped, unless `cut` says to store what fits.
ImportResult importCsv(CategoryStore& store, std::string_view csv, bool cut);

} // namespace lendvault
