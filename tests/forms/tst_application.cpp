#include "Application.h"
#include "DataFolder.h"
#include "FormLook.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QToolTip>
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
