/*
 * Holds the constant table that ties each category to its switch button, list, detail fields,
 * buttons, caption label and dialog variant. categoryBinding() picks a row by position through
 * categoryIndex() and does not compare the row's own category, so a row out of storage order would
 * hand one category another's controls.
 */
#include "CategoryBinding.h"

#include "EntryDialog.h"

namespace lendvault {

// Fields stand as Description, Person, Phone, Date whatever their names' numbers: in Borrowed,
// Edit8 is the description. Borrowed alone uses Label9 before Person.
const std::array<CategoryBinding, CategoryCount> CategoryBindings{{
    {Category::Disks, "BitBtn1", categoryInfo(Category::Disks).caption.data(), 264, 272, 45, "ListBox1",
     {"Edit1", "Edit2", "Edit3", "Edit4"}, "Button1", "Button4", "Label4", EntryVariant::TAdd},
    {Category::Borrowed, "BitBtn2", categoryInfo(Category::Borrowed).caption.data(), 592, 272, 75, "ListBox2",
     {"Edit8", "Edit5", "Edit6", "Edit7"}, "Button10", "Button11", "Label9", EntryVariant::TAdd2},
    {Category::Video, "BitBtn3", categoryInfo(Category::Video).caption.data(), 320, 272, 45, "ListBox4",
     {"Edit9", "Edit10", "Edit11", "Edit12"}, "Button2", "Button3", "Label4", EntryVariant::TAdd3},
    {Category::Books, "BitBtn5", categoryInfo(Category::Books).caption.data(), 376, 272, 50, "ListBox5",
     {"Edit13", "Edit14", "Edit15", "Edit16"}, "Button5", "Button6", "Label4", EntryVariant::TAdd5},
    {Category::Diskettes, "BitBtn4", categoryInfo(Category::Diskettes).caption.data(), 440, 272, 68, "ListBox6",
     {"Edit17", "Edit18", "Edit19", "Edit20"}, "Button7", "Button12", "Label4", EntryVariant::TAdd6},
    {Category::Cassettes, "BitBtn6", categoryInfo(Category::Cassettes).caption.data(), 520, 272, 60, "ListBox7",
     {"Edit21", "Edit22", "Edit23", "Edit24"}, "Button13", "Button14", "Label4", EntryVariant::TAdd7},
    {Category::Miscellaneous, "BitBtn7", categoryInfo(Category::Miscellaneous).caption.data(), 584, 112, 65, "ListBox8",
     {"Edit25", "Edit26", "Edit27", "Edit28"}, "Button21", "Button22", "Label4", EntryVariant::TAdd8},
}};

} // namespace lendvault
