#include "Application.h"
#include "DataFolder.h"
#include "FormLook.h"
#include "WindowsStart.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStyle>
#include <QToolTip>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using lendvault::Application;
using lendvault::test::onNextModal;

class tst_Application : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void platformWidgetsKeepTheSystemFont();
#ifdef Q_OS_WIN
    void windowsDrawsTheFormsInFusion();
    void explorerStartFindsTheRegister_data();
    void explorerStartFindsTheRegister();
#endif
    void exceptionFromHandlerIsShownAndProgramGoesOn();

private:
    QFont m_system;
};

void tst_Application::initTestCase()
{
    m_system = QApplication::font();
    static_cast<Application*>(qApp)->setUp();
}

// What the platform shows is in the system's font. On Windows (under Wine
// without the Windows fonts, say) the system's family may name a face the
// machine lacks, which Qt would draw as a serif fallback: there the size is
// the system's and the face one that the machine has.
static void checkPlatformFont(const QFont& font, const QFont& system)
{
#ifdef Q_OS_WIN
    QVERIFY2(QFontInfo(font).exactMatch(), qPrintable(font.toString()));
    QCOMPARE(font.pointSizeF(), system.pointSizeF());
#else
    QCOMPARE(font, system);
#endif
}

#ifdef Q_OS_WIN
// Windows' own style would leave the designed 17-pixel buttons too little
// room for their captions.
void tst_Application::windowsDrawsTheFormsInFusion()
{
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
}

// Started from Explorer, the register is the per-user folder, unless only
// the program's own folder holds one (an older register kept beside it).
void tst_Application::explorerStartFindsTheRegister_data()
{
    QTest::addColumn<bool>("inUserFolder");
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("userFolderTaken");
    QTest::newRow("first start") << false << false << true;
    QTest::newRow("per-user register") << true << false << true;
    QTest::newRow("older register beside the program") << false << true << false;
    QTest::newRow("both: the per-user one") << true << true << true;
}

void tst_Application::explorerStartFindsTheRegister()
{
    QFETCH(bool, inUserFolder);
    QFETCH(bool, besideProgram);
    QFETCH(bool, userFolderTaken);
    QTemporaryDir user;
    QVERIFY(user.isValid());
    const QString programFolder = QCoreApplication::applicationDirPath();
    // One category file is enough to count as a register.
    const QString beside = QDir(programFolder).filePath(QStringLiteral("kasets.db"));
    QVERIFY(!QFile::exists(beside));
    const auto removeBeside = qScopeGuard([&] { QFile::remove(beside); });
    if (inUserFolder)
        QVERIFY(QFile(user.filePath(QStringLiteral("diff.db"))).open(QIODevice::WriteOnly));
    if (besideProgram)
        QVERIFY(QFile(beside).open(QIODevice::WriteOnly));

    const QString chosen = lendvault::desktopDataFolder(user.path());
    QCOMPARE(QFileInfo(chosen).canonicalFilePath(),
             QFileInfo(userFolderTaken ? user.path() : programFolder).canonicalFilePath());
}
#endif

// Widgets the forms make start out in the forms' font, before any parent
// gives them theirs; what the platform shows keeps the system's.
void tst_Application::platformWidgetsKeepTheSystemFont()
{
    QVERIFY(m_system != lendvault::formFont());
    QLineEdit field;
    QCOMPARE(field.font(), lendvault::formFont());

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lendvault"), QStringLiteral("Текст"), QMessageBox::Ok);
    // Per-class fonts are taken when a widget is polished, as it is shown.
    box.ensurePolished();
    checkPlatformFont(box.font(), m_system);
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (const QLabel* label : labels)
        checkPlatformFont(label->font(), m_system);
    QMenu menu;
    menu.ensurePolished();
    checkPlatformFont(menu.font(), m_system);
    checkPlatformFont(QToolTip::font(), m_system);
}

void tst_Application::exceptionFromHandlerIsShownAndProgramGoesOn()
{
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    bool later = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("Недостаточно памяти"); });
    QTimer::singleShot(5, [&later] { later = true; });

    QTRY_VERIFY(later);
    QCOMPARE(text, QStringLiteral("Недостаточно памяти"));
    QCOMPARE(title, QStringLiteral("Lendvault"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!QApplication::activeModalWidget());
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    tst_Application test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
