#pragma once

#include "Base.h"
#include "DataFolder.h"
#include "RecordListModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace lendvault::test {

// The main window over a data folder of its own, as each test opens it.
struct WindowOverFolder {
    std::unique_ptr<DataFolder> data;
    std::unique_ptr<TBase> window;

    void begin() { data = std::make_unique<DataFolder>(); }

    // Over the real file system, or over `fs` (a test's faulty one).
    TBase& open(FileSystem* fs = nullptr)
    {
        window = fs ? std::make_unique<TBase>(data->path(), *fs) : std::make_unique<TBase>(data->path());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        return *window;
    }

    // Also checks that nothing the test opened is left on the screen.
    void end()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(QApplication::topLevelWidgets().isEmpty(), "a top-level widget leaked");
        data.reset();
    }
};

// A user's click on entry `row` of the category's list.
inline void clickEntry(TBase& window, Category c, int row)
{
    QListView* list = window.list(c);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The context menu a user's right click on entry `row` opens; `act` gets the
// menu while it is up and must close it.
inline void rightClickEntry(TBase& window, Category c, int row, std::function<void(QWidget*)> act)
{
    QListView* list = window.list(c);
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    onNextPopup(std::move(act));
    // A right press is delivered as the press (which the list ignores), then
    // as the menu request.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

// Types `text` into `target` one character at a time (QTest::keyClicks
// asserts on Cyrillic in this Qt build).
inline void typeInto(QWidget* target, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The list's entries as shown.
inline QStringList entries(TBase& window, Category c)
{
    QStringList result;
    const RecordListModel* model = window.listModel(c);
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row).data().toString();
    return result;
}

// Description, Person, Phone and Date as the detail fields show them.
inline QStringList detailTexts(TBase& window, Category c)
{
    QStringList result;
    for (DetailField f : {DetailField::Description, DetailField::Person, DetailField::Phone, DetailField::Date})
        result << window.detailField(c, f)->text();
    return result;
}

} // namespace lendvault::test
