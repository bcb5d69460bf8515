#pragma once

#include "CategoryStore.h"

#include <array>
#include <string_view>

namespace lendvault {

enum class EntryVariant;

// Detail fields in the order the record's texts fill them.
enum class DetailField { Description, Person, Phone, Date };
inline constexpr int DetailFieldCount = 4;

// The captions in front of the Person field: the one most categories have,
// and the borrowed things' own.
inline constexpr char DebtorCaption[] = "Должник:";
inline constexpr char TakenFromCaption[] = "Взято у:";

// Which controls serve one category. Texts are UTF-8; names are objectNames.
struct CategoryBinding {
    Category category;
    const char* switchButton;
    const char* switchCaption;
    int switchLeft;
    int switchTop;
    int switchWidth;
    const char* list;
    std::array<const char*, DetailFieldCount> fields;  // Description, Person, Phone, Date
    const char* addButton;
    const char* deleteButton;
    const char* personCaption;  // the label in front of the Person field, one of the form's
    EntryVariant dialogVariant;  // the category's entry dialog

    std::string_view fileName() const noexcept { return categoryInfo(category).fileName; }
};

// Categories 1 to 7 in storage order.
extern const std::array<CategoryBinding, CategoryCount> CategoryBindings;

inline const CategoryBinding& categoryBinding(Category c) noexcept
{
    return CategoryBindings[categoryIndex(c)];
}

} // namespace lendvault
