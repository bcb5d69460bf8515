#!/usr/bin/env bash
# A user opens Books, adds a record through the entry dialog typing Cyrillic,
# deletes another after answering the confirmation with Enter, and closes the
# window with the window manager's close box. Books must then hold the old
# records less the deleted one, with the new one last, byte for byte.
#   add_and_delete.sh PROGRAM SCREENSHOT_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/x11.sh"
source "$here/records.sh"

e2e_begin "$@"
add_and_delete_fixture "$work/expected"

start_display
start_program

click_at "$win" 401 284          # "Книги"
add_typed "$shots/e2e-entry-dialog.png"

click_at "$win" 350 34           # the description field shows the new record
copied=$(copy_focused_text)
[[ "$copied" == "${typed[1]}" ]] || fail "description field holds '$copied' after adding"

click_at "$win" 60 45            # the second entry, "War and Peace"
click_at "$win" 621 56           # "Удалить"
box=$(wait_ready "Подтверждение")
# The box stands in the middle of the 1280x1024 screen, not over the main
# window (whose middle is near 532,375); the title bar lowers the client area.
eval "$(xdotool getwindowgeometry --shell "$box")"
centre_x=$((X + WIDTH / 2))
centre_y=$((Y + HEIGHT / 2))
(( centre_x > 620 && centre_x < 660 && centre_y > 492 && centre_y < 545 )) \
    || fail "confirmation box centred at $centre_x,$centre_y"
screenshot "$shots/e2e-delete-confirmation.png"
key Return                       # Yes, the default button
wait_window_gone "Подтверждение"
wait_active "$win"

# The entry that followed the deleted one is selected and shown.
click_at "$win" 350 34
copied=$(copy_focused_text)
[[ "$copied" == "${third[1]}" ]] || fail "description field holds '$copied' after deleting"

close_and_compare_files
echo "add and delete: all seven files as expected"
