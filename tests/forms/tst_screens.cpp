// Pictures of the forms as a user meets them, at the screen scale the test
// is started with (QT_SCALE_FACTOR) and in a light and a dark scheme: the
// main window with Books shown and its list focused, the entry dialog that
// adds a book, and the About box. Each is written to the folder named by
// LENDVAULT_SCREENSHOTS (the current folder unless set) to be looked at,
// and each must hold the device pixels of its scale: a form drawn at one
// scale and stretched, or a dialog that grew or shrank, fails.

#include "Application.h"
#include "Base.h"
#include "DataFolder.h"
#include "WindowProbe.h"

#include <QDir>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace lendvault;
using lendvault::test::onNextModal;
using lendvault::test::recordBytes;
using lendvault::test::WindowOverFolder;

namespace {

QPalette darkScheme()
{
    QPalette palette(QColor(53, 53, 53), QColor(45, 45, 45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text,
                                     QPalette::BrightText, QPalette::HighlightedText})
        palette.setColor(role, QColor(235, 235, 235));
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
    palette.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    return palette;
}

} // namespace

class tst_Screens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formsAtThisScale_data();
    void formsAtThisScale();

private:
    // Writes `picture` as NAME-SCHEME-xSCALE.png and checks that it holds
    // `size` logical pixels at the screen's scale.
    void keep(const QPixmap& picture, const QString& name, QSize size);

    QString m_scheme;
    QString m_folder;
    qreal m_scale = 1;
    WindowOverFolder m_fixture;
};

void tst_Screens::initTestCase()
{
    static_cast<Application*>(qApp)->setUp();
    m_folder = qEnvironmentVariable("LENDVAULT_SCREENSHOTS", QDir::currentPath());
    QVERIFY(QDir().mkpath(m_folder));
    m_scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    bool ok = false;
    const qreal asked = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble(&ok);
    QVERIFY(ok);
    QCOMPARE(m_scale, asked);
}

void tst_Screens::init()
{
    m_fixture.begin();
    m_fixture.data->write("books.db",
                          recordBytes("Мастер и Маргарита", "Роман, твёрдый переплёт", "Иванов Пётр",
                                      "+7 495 1234567", "01.12.2026") +
                              recordBytes("Очень длинное название книги, которое не помещается", "Описание",
                                          "Сидорова", "", "до 15.08.2024") +
                              recordBytes("Война и мир", "Четыре тома", "Петров", "", "5.8.24"));
}

void tst_Screens::cleanup()
{
    m_fixture.end();
}

void tst_Screens::keep(const QPixmap& picture, const QString& name, QSize size)
{
    const QString file = QStringLiteral("%1/%2-%3-x%4.png").arg(m_folder, name, m_scheme).arg(m_scale);
    QVERIFY2(picture.save(file), qPrintable(file));
    QCOMPARE(picture.devicePixelRatio(), m_scale);
    QCOMPARE(picture.size(), (QSizeF(size) * m_scale).toSize());
}

void tst_Screens::formsAtThisScale_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::palette();
    QTest::newRow("dark") << darkScheme();
}

void tst_Screens::formsAtThisScale()
{
    QFETCH(QPalette, palette);
    m_scheme = QString::fromLatin1(QTest::currentDataTag());
    const QPalette before = QApplication::palette();
    QApplication::setPalette(palette);
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    TBase& window = m_fixture.open();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.switchToCategory(Category::Books);
    QListView* list = window.list(Category::Books);
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    keep(window.grab(), QStringLiteral("main-window"), window.size());

    // The box `open` brings up, pictured at its designed size and closed by `key`.
    const auto keepBox = [&](const QString& name, QSize designed, Qt::Key key, const std::function<void()>& open) {
        QSize shown;
        onNextModal([&](QWidget* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box));
            shown = box->size();
            keep(box->grab(), name, designed);
            QTest::keyClick(box, key);
        });
        open();
        QCOMPARE(shown, designed);
    };
    keepBox(QStringLiteral("entry-dialog"), QSize(285, 230), Qt::Key_Escape,
            [&] { QTest::keyClick(list, Qt::Key_Insert); });
    keepBox(QStringLiteral("about"), QSize(277, 192), Qt::Key_Return, [&] { window.aboutButton()->click(); });
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    tst_Screens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
