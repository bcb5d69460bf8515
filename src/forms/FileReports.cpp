/*
 * Builds the modal message boxes about category files and turns the button clicked into a choice
 * for the caller. Nothing here reads or writes a file: retrying, rereading, overwriting or
 * discarding is left to whoever receives the choice. Failures get their wording from one lookup of
 * error codes, and the warnings share one box type with selectable text.
 */
#include "FileReports.h"

#include "AppInfo.h"

#include <QMessageBox>
#include <QPushButton>

#include <string>

namespace lendvault {

namespace {

// Which files failed and why, in words the user can copy into a report.
constexpr Qt::TextInteractionFlags SelectableText = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;

// The name's bytes are taken as UTF-8.
QString fileName(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// "«books.db» — нет доступа", one line.
QString fileLine(const std::string& name, const std::error_code& error)
{
    // Both values go into one arg call, so a "%2" inside a file name is not mistaken for the place
    // of the reason.
    return QStringLiteral("«%1» — %2\n").arg(fileName(name), reasonText(error));
}

// A warning box of the application, its text selectable.
struct Box {
    // With the default NoButton the caller adds its buttons later, once it knows which choices to
    // offer.
    explicit Box(QWidget* parent, const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::NoButton)
        : box(QMessageBox::Warning, QString::fromLatin1(AppTitle), text, buttons, parent)
    {
        box.setTextInteractionFlags(SelectableText);
    }
    QMessageBox box;
};

} // namespace

// Looks for the store's own errors first, then for the first matching row of the table, and falls
// back to errorText for the rest.
QString reasonText(const std::error_code& error)
{
    struct Known {
        // A condition, not a code: comparing an error_code with it goes by portable meaning, so a
        // platform's own code for denied access can match permission_denied.
        std::error_condition condition;
        const char* text;
    };
    // Built on the first call and kept. The two "busy" conditions share one number on some
    // platforms and differ on others, so both have a row.
    static const Known known[] = {
        {std::errc::permission_denied, "нет доступа"},
        {std::errc::operation_not_permitted, "нет доступа"},
        {std::errc::no_space_on_device, "нет места на диске"},
        {std::errc::read_only_file_system, "файловая система доступна только для чтения"},
        {std::errc::file_too_large, "файл слишком большой"},
        {std::errc::no_such_file_or_directory, "нет такого файла или папки"},
        {std::errc::is_a_directory, "на месте файла находится папка"},
        {std::errc::io_error, "ошибка ввода-вывода"},
        {std::errc::too_many_symbolic_link_levels, "слишком много символических ссылок подряд"},
        // Another program holds the file and did not let go in time.
        {std::errc::resource_unavailable_try_again, "файл занят другой программой"},
        {std::errc::operation_would_block, "файл занят другой программой"},
        {std::errc::not_enough_memory, "не хватает памяти, чтобы держать его в программе"},
    };
    if (error == StoreError::NotRegularFile)
        return QStringLiteral("это не обычный файл");
    if (error == StoreError::ChangedWhileReading)
        return QStringLiteral("файл менялся, пока его читали");
    for (const Known& k : known)
        if (error == k.condition)
            return QString::fromUtf8(k.text);
    // fromStdString reads UTF-8, so errorText has to deliver that.
    return QString::fromStdString(errorText(error));
}

// An empty list shows no box, so the result of a load can be passed on unchecked. Otherwise one
// box lists all the files, a line each, and the call returns when the user closes it.
void reportUnreadableFiles(QWidget* parent, const std::vector<LoadOutcome>& failed)
{
    if (failed.empty())
        return;
    const bool one = failed.size() == 1;
    QString text = one ? QStringLiteral("Не удалось прочитать файл:\n") : QStringLiteral("Не удалось прочитать файлы:\n");
    for (const LoadOutcome& o : failed)
        text += fileLine(o.fileName, o.error);
    Box report(parent, text, QMessageBox::Ok);
    report.box.setInformativeText(one ? QStringLiteral("Эта категория показана пустой. Файл не будет "
                                                       "перезаписан, пока программа работает.")
                                      : QStringLiteral("Эти категории показаны пустыми. Файлы не будут "
                                                       "перезаписаны, пока программа работает."));
    report.box.exec();
}

// The status picks the wording and the set of buttons. Changed offers rereading, overwriting or
// cancelling; every other status offers Retry and Cancel. The box is filled in step by step, then
// run, and the click is translated at the end.
ChangeChoice askAfterUnsavedChange(QWidget* parent, const SaveOutcome& outcome, const CategoryStore& store)
{
    // A file that was missing when read and is there now has appeared rather than changed; only
    // the Changed wording uses this.
    const bool appeared = store.fileWasMissing(outcome.category);
    const QString file = fileName(outcome.fileName);
    const QString reason = reasonText(outcome.error);
    Box ask(parent, {});
    // These stay null unless the status is Changed, and the code after the switch relies on that
    // to tell which buttons the box has.
    QPushButton* reread = nullptr;
    QPushButton* overwrite = nullptr;
    switch (outcome.status) {
    case SaveOutcome::Status::Changed:
        ask.box.setText(appeared ? QStringLiteral("Файл «%1» появился на диске после запуска программы.").arg(file)
                                 : QStringLiteral("Файл «%1» изменён на диске после того, как программа "
                                                  "его прочитала.")
                                       .arg(file));
        // The sentence about rereading is joined from parts: when the category has unsaved
        // rewrites it goes on to warn that those edits and deletions will be dropped, otherwise it
        // ends with a full stop.
        ask.box.setInformativeText(
            QStringLiteral("Его изменила другая программа или другой человек, и изменение не записано.\n"
                           "«Перечитать файл» — оставить файл как есть и показать его записи; записи, "
                           "добавленные в этом сеансе, будут дописаны после них")
            + (store.unsavedRewrites(outcome.category)
                   ? QStringLiteral(", а исправления и удаления прежних записей, ещё не записанные в файл, "
                                    "будут отменены.\n")
                   : QStringLiteral(".\n"))
            + QStringLiteral("«Перезаписать» — заменить файл записями этого окна.\n"
                             "«Отмена» — пока ничего не записывать: изменение останется в памяти программы."));
        // These two have captions of their own and no standard button value, so they are
        // recognised later by pointer.
        reread = ask.box.addButton(QStringLiteral("Перечитать файл"), QMessageBox::AcceptRole);
        overwrite = ask.box.addButton(QStringLiteral("Перезаписать"), QMessageBox::DestructiveRole);
        ask.box.addButton(QMessageBox::Cancel);
        // Enter picks the choice that leaves the file on disk as it is.
        ask.box.setDefaultButton(reread);
        break;
    case SaveOutcome::Status::Unreadable:
        ask.box.setText(QStringLiteral("Изменение не может быть сохранено: файл «%1» не удалось прочитать "
                                       "при запуске программы (%2).")
                            .arg(file, reason));
        ask.box.setInformativeText(QStringLiteral(
            "Изменение осталось в памяти программы.\n"
            "«Повторить» — прочитать файл ещё раз; записи, добавленные в этом сеансе, будут дописаны "
            "после его записей.\n"
            "«Отмена» — продолжить работу без сохранения этой категории."));
        break;
    case SaveOutcome::Status::Unconfirmed:
        ask.box.setText(QStringLiteral("Изменение записано в файл «%1», но подтвердить его запись на диск "
                                       "не удалось: %2.")
                            .arg(file, reason));
        ask.box.setInformativeText(QStringLiteral("«Повторить» — записать файл ещё раз; «Отмена» — "
                                                  "продолжить работу."));
        break;
    // Any status not named above is worded as a failed save, so a Saved outcome must not be passed
    // in.
    default:
        ask.box.setText(QStringLiteral("Не удалось сохранить изменение в файле «%1»: %2.").arg(file, reason));
        ask.box.setInformativeText(QStringLiteral(
            "В файле осталось прежнее содержимое, изменение осталось в памяти программы.\n"
            "«Повторить» — попробовать ещё раз; «Отмена» — продолжить работу: при закрытии программа "
            "снова попробует записать файл."));
        break;
    }
    if (!reread) {
        ask.box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        ask.box.setDefaultButton(QMessageBox::Retry);
    }
    // Comes after the buttons are added, because the escape button is looked up among those
    // present. Both sets contain Cancel, so Esc or closing the window counts as it.
    ask.box.setEscapeButton(QMessageBox::Cancel);
    ask.box.exec();
    QAbstractButton* clicked = ask.box.clickedButton();
    // The null check matters: in a Retry box reread is null, and a null clicked button would
    // otherwise compare equal to it and return Reread.
    if (clicked && clicked == reread)
        return ChangeChoice::Reread;
    if (clicked && clicked == overwrite)
        return ChangeChoice::Overwrite;
    if (clicked && ask.box.standardButton(clicked) == QMessageBox::Retry)
        return ChangeChoice::Retry;
    // Cancel, Esc and no button at all end here, the choice that writes nothing and discards
    // nothing.
    return ChangeChoice::Later;
}

// Sorts the problems into three groups and asks about all of them in one box, so a single answer
// covers every file. One failed and two unreadable files give the singular heading with one line,
// then the unreadable heading with two.
CloseChoice askAtClose(QWidget* parent, const std::vector<SaveOutcome>& problems, bool othersSaved)
{
    QString failed, unreadable, unconfirmed;
    // Counted only for the failed group, the one whose heading has a singular and a plural form.
    int failedCount = 0;
    for (const SaveOutcome& o : problems) {
        switch (o.status) {
        case SaveOutcome::Status::Unreadable:
            unreadable += fileLine(o.fileName, o.error);
            break;
        case SaveOutcome::Status::Unconfirmed:
            unconfirmed += fileLine(o.fileName, o.error);
            break;
        // Takes Failed and every status not named above, Changed included.
        default:
            failed += fileLine(o.fileName, o.error);
            ++failedCount;
            break;
        }
    }
    QString text;
    // A group without lines gets no heading.
    if (!failed.isEmpty())
        text += (failedCount == 1 ? QStringLiteral("Не удалось сохранить файл:\n")
                                  : QStringLiteral("Не удалось сохранить файлы:\n"))
                + failed;
    if (!unreadable.isEmpty())
        text += QStringLiteral("Не сохранены изменения категорий, файлы которых не удалось прочитать "
                               "при запуске:\n")
                + unreadable;
    if (!unconfirmed.isEmpty())
        text += QStringLiteral("Записаны, но запись на диск не подтверждена:\n") + unconfirmed;

    QString info;
    if (othersSaved)
        info += QStringLiteral("Остальные категории сохранены. ");
    if (!failed.isEmpty())
        info += QStringLiteral("В несохранённых файлах осталось прежнее содержимое.");
    info += QStringLiteral("\n«Повторить» — попробовать ещё раз (файлы, которые не удалось прочитать, "
                           "будут прочитаны заново); «Закрыть без сохранения» — выйти, потеряв "
                           "несохранённые изменения этих категорий; «Отмена» — вернуться к работе.");

    // Each group ends in a newline from fileLine; trimming drops the last one so that no blank
    // line stands under the list.
    Box ask(parent, text.trimmed(), QMessageBox::Retry | QMessageBox::Cancel);
    ask.box.setInformativeText(info);
    // Kept by pointer, as a button with its own caption has no standard value to ask for.
    QPushButton* discard = ask.box.addButton(QStringLiteral("Закрыть без сохранения"), QMessageBox::DestructiveRole);
    // Enter tries again, so unsaved changes are lost only by choosing the discard button.
    ask.box.setDefaultButton(QMessageBox::Retry);
    ask.box.setEscapeButton(QMessageBox::Cancel);
    ask.box.exec();
    QAbstractButton* clicked = ask.box.clickedButton();
    if (clicked && clicked == discard)
        return CloseChoice::CloseWithoutSaving;
    if (clicked && ask.box.standardButton(clicked) == QMessageBox::Retry)
        return CloseChoice::Retry;
    // Whatever is neither discard nor Retry keeps the program open.
    return CloseChoice::Cancel;
}

// Uses a plain QMessageBox because Box always shows the warning icon, while this is a notice with
// nothing to decide. It returns no choice and only informs.
void reportAlreadyOpen(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(AppTitle),
                    QStringLiteral("Реестр в этой папке уже открыт в другом окне Lendvault."), QMessageBox::Ok,
                    parent);
    box.setInformativeText(QStringLiteral("Второе окно не открывается, чтобы изменения одного окна не "
                                          "затёрли изменения другого. Работайте в уже открытом окне."));
    box.exec();
}

} // namespace lendvault
