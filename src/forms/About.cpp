#include "About.h"

#include "Base.h"
#include "FormLook.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include <iterator>

namespace lendvault {

namespace {

QFont labelFont(int pixelSize, bool bold = false, bool underline = false)
{
    QFont font = formFont(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

struct LabelRow {
    const char* name;
    int left;
    int top;
    const char* text;
    int pixelSize;
    bool underline;
    QColor colour; // invalid: the form's window-text colour
};

} // namespace

TAbout::TAbout(QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , mainWindow_(mainWindow)
    , linkOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(277, 192);
    move(371, 260);
    applyFormLook(this);
    setFont(labelFont(11));

    const LabelRow rows[] = {
        {"Label1", 72, 8, "Lendvault ", 16, false, QColor(0, 0, 255)},
        {"Label2", 72, 40, "Версия 1.0", 11, false, QColor()},
        {"Label3", 72, 72, "© 2026 Авторы Lendvault", 11, false, QColor()},
        {"Label4", 72, 104, "Все права защищены.", 12, false, QColor(128, 0, 0)},
        {"Label5", 72, 128, "lendvault.example.org", 13, true, QColor(0, 128, 128)},
    };
    QLabel** const labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const LabelRow& row = rows[i];
        auto* label = new QLabel(QString::fromUtf8(row.text), this);
        label->setObjectName(QLatin1String(row.name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont(row.pixelSize, true, row.underline));
        if (row.colour.isValid()) {
            QPalette labelPalette = label->palette();
            labelPalette.setColor(QPalette::WindowText, row.colour);
            label->setPalette(labelPalette);
        }
        label->move(row.left, row.top);
        label->adjustSize();
        *labels[i] = label;
    }

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap icon = TBase::iconPixmap(32);
    Image1->setPixmap(icon);
    Image1->setGeometry(16, 72, icon.isNull() ? 32 : icon.width(), icon.isNull() ? 32 : icon.height());

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(96, 160, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TAbout::BitBtn1Click);

    // Drawn beneath everything else, so it never takes a click meant for the
    // button or the link.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(0, 0, 277, 192);
    Bevel1->lower();

    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);
}

void TAbout::setLinkOpener(LinkOpener opener)
{
    linkOpener_ = std::move(opener);
}

QString TAbout::linkText() const
{
    return Label5->text();
}

int TAbout::showInPlaceOfMainWindow()
{
    if (mainWindow_)
        mainWindow_->hide();
    return exec();
}

void TAbout::BitBtn1Click()
{
    showMainWindow();
    accept();
}

void TAbout::Label5Click()
{
    // A browser that cannot be started is not the user's concern here: the
    // box simply stays up.
    if (linkOpener_)
        linkOpener_(QUrl(QStringLiteral("http://") + Label5->text()));
}

void TAbout::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAbout::hideEvent(QHideEvent* event)
{
    // However the box goes away (OK, a window manager's close, hide()), the
    // main window must not stay hidden with nothing else on screen.
    if (!event->spontaneous())
        showMainWindow();
    QDialog::hideEvent(event);
}

bool TAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label5) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                linkPressed_ = true;
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && linkPressed_) {
                linkPressed_ = false;
                if (Label5->rect().contains(mouse->position().toPoint()))
                    Label5Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::showMainWindow()
{
    if (mainWindow_ && !mainWindow_->isVisible())
        mainWindow_->show();
}

} // namespace lendvault
