#include "Application.h"
#include "DataFolder.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using lendvault::Application;
using lendvault::test::onNextModal;

class tst_Application : public QObject {
    Q_OBJECT

private slots:
    void exceptionFromHandlerIsShownAndProgramGoesOn();
};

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
