#!/usr/bin/env bash
# Screenshots of the forms as a user sees them with the installed fonts: the
# main window in its start view and in a category, each category's entry
# dialog, the "Выберите запись" box and the About box. Each form must open
# at its designed size.
#   screens.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"

record books.db "Мастер и Маргарита" "Роман, твёрдый переплёт" "Иванов Пётр" "+7 495 1234567" "01.12.2026"
record books.db "Очень длинное название книги, которое не помещается" "Описание" "Сидорова" "" "31.12.2026"

# Fails unless window $1 is $2 (width x height) inside.
expect_size() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    [[ "${WIDTH}x${HEIGHT}" == "$2" ]] || fail "window $1 is ${WIDTH}x${HEIGHT}, not $2"
}

start_display
start_program
screenshot "$shots/look-start-view.png"

# Switch button (x y) and entry dialog of each category.
categories=("286 284 Add" "629 284 Add2" "342 284 Add3" "401 284 Add5" "474 284 Add6" "550 284 Add7" "616 124 Add8")
for entry in "${categories[@]}"; do
    read -r x y dialog <<<"$entry"
    click_at "$win" "$x" "$y"
    click_at "$win" 621 32               # "Добавить"
    id=$(wait_ready "$dialog")
    expect_size "$id" 285x230
    screenshot "$shots/look-$dialog.png"
    if [[ $dialog == Add5 ]]; then
        type_text tea
        xdotool type -- "☕"                # the cup has no Windows-1251 form
        # What the box then holds is the entry dialog's widget tests' to
        # check; here the hint is only pictured.
        sync_input "$id"
        screenshot "$shots/look-$dialog-hint.png"
    fi
    key Escape
    wait_window_gone "$dialog"
    wait_active "$win"
done

click_at "$win" 401 284                  # "Книги"
click_at "$win" 60 32
screenshot "$shots/look-books.png"

click_at "$win" 342 284                  # "Видео", empty
click_at "$win" 621 56                   # "Удалить": nothing to delete
box=$(wait_ready "Lendvault")
screenshot "$shots/look-choose-a-record.png"
key Return
wait_window_gone "Lendvault"

click_at "$win" 620 180                  # "О программе..."
about=$(wait_ready "About")
expect_size "$about" 277x192
screenshot "$shots/look-about.png"
key Return
wait_window_gone "About"
win=$(wait_window "Lendvault v.1.0")

close_and_expect_exit
echo "screens: the main window, seven entry dialogs, the message box and the About box shown at their sizes"
