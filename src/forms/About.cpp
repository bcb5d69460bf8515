#include "About.h"

#include "AppInfo.h"
#include "FormLook.h"
#include "WindowIcon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFrame>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <iterator>
#include <string>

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
    bool link; // underlined, and opened by a click or from the keyboard
    QColor colour; // invalid: the form's window-text colour
};

// The web address. Tab reaches it after OK (a click leaves the focus on OK),
// Enter or Space opens it, and a focus frame shows where the focus is.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;

    std::function<void()> opened;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (opened)
                opened();
            event->accept();
            return;
        default:
            QLabel::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};

// What a screen reader learns of the address: a link, named by its text,
// that its Press action opens.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return link()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << pressAction(); }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && link()->opened)
            link()->opened();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }
};

QAccessibleInterface* accessibleLinkFactory(const QString&, QObject* object)
{
    if (auto* link = dynamic_cast<LinkLabel*>(object))
        return new AccessibleLink(link);
    return nullptr;
}

// With a screen reader listening, Qt makes a widget's interface while the
// widget is still being built, when the link is only a QLabel yet: that
// plain label's interface is retired and the link announced in its place.
void announceAsLink(QLabel* link)
{
    static const bool installed = (QAccessible::installFactory(accessibleLinkFactory), true);
    Q_UNUSED(installed);
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(link);
    if (!cached || cached->role() == QAccessible::Link)
        return;
    QAccessibleEvent destroyed(cached, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&destroyed);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    QAccessibleEvent created(link, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
}

} // namespace

TAbout::TAbout(QWidget* mainWindow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_mainWindow(mainWindow)
    , m_linkOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    // The title is never shown; a screen reader announces this instead.
    setAccessibleName(QStringLiteral("О программе"));
    setFixedSize(277, 192);
    move(371, 260);
    applyFormLook(this);
    setFont(labelFont(11));

    const std::string version = std::string("Версия ") + AppVersion;
    const LabelRow rows[] = {
        {"Label1", 72, 8, "Lendvault ", 16, false, QColor(0, 0, 255)},
        {"Label2", 72, 40, version.c_str(), 11, false, QColor()},
        {"Label3", 72, 72, "© 2026 Авторы Lendvault", 11, false, QColor()},
        {"Label4", 72, 104, "Все права защищены.", 12, false, QColor(128, 0, 0)},
        {"Label5", 72, 128, "lendvault.example.org", 13, true, QColor(0, 128, 128)},
    };
    QLabel** const labels[] = {&m_label1, &m_label2, &m_label3, &m_label4, &m_label5};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const LabelRow& row = rows[i];
        const QString text = QString::fromUtf8(row.text);
        auto* label = row.link ? new LinkLabel(text, this) : new QLabel(text, this);
        label->setObjectName(QLatin1String(row.name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(labelFont(row.pixelSize, true, row.link));
        if (row.colour.isValid()) {
            QPalette labelPalette = label->palette();
            labelPalette.setColor(QPalette::WindowText, readableColour(row.colour, labelPalette));
            label->setPalette(labelPalette);
        }
        label->move(row.left, row.top);
        label->adjustSize();
        *labels[i] = label;
    }

    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap icon = iconPicture(32, devicePixelRatioF());
    m_image1->setPixmap(icon);
    m_image1->setAccessibleName(QString::fromUtf8(IconName));
    m_image1->setGeometry(QRect(QPoint(16, 72), icon.isNull() ? QSize(32, 32) : icon.deviceIndependentSize().toSize()));

    m_bitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    m_bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    m_bitBtn1->setGeometry(96, 160, 75, 25);
    m_bitBtn1->setDefault(true);
    connect(m_bitBtn1, &QPushButton::clicked, this, &TAbout::BitBtn1Click);

    // Drawn beneath everything else, so it never takes a click meant for the
    // button or the link.
    m_bevel1 = new QFrame(this);
    m_bevel1->setObjectName(QStringLiteral("Bevel1"));
    m_bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_bevel1->setGeometry(0, 0, 277, 192);
    m_bevel1->lower();

    m_label5->setCursor(Qt::PointingHandCursor);
    m_label5->installEventFilter(this);
    m_label5->setFocusPolicy(Qt::TabFocus);
    static_cast<LinkLabel*>(m_label5)->opened = [this] { Label5Click(); };
    announceAsLink(m_label5);
    setTabOrder(m_bitBtn1, m_label5);
}

void TAbout::setLinkOpener(LinkOpener opener)
{
    m_linkOpener = std::move(opener);
}

QString TAbout::linkText() const
{
    return m_label5->text();
}

int TAbout::showInPlaceOfMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->hide();
    // Every showing starts on OK, wherever the focus was left last time.
    m_bitBtn1->setFocus();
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
    if (m_linkOpener)
        m_linkOpener(QUrl(QStringLiteral("http://") + m_label5->text()));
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
    if (watched == m_label5) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_linkPressed = true;
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_linkPressed) {
                m_linkPressed = false;
                if (m_label5->rect().contains(mouse->position().toPoint()))
                    Label5Click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAbout::showMainWindow()
{
    if (m_mainWindow && !m_mainWindow->isVisible())
        m_mainWindow->show();
}

} // namespace lendvault
