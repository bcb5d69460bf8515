/*
 * Counts overdue things once and tells the user. windowShown() waits until the window is exposed,
 * startCount() then runs the count on a thread, and the result is posted back to told(), which
 * uses the desktop's notifications or a notice of its own; choosing either emits chosen(). The
 * thread reads only the file paths and the stop flag, while the other members belong to the
 * object's own thread. The destructor stops and joins the thread before those members go.
 */
#include "OverdueReminder.h"

#include "AppInfo.h"
#include "FormLook.h"
#include "LoanTexts.h"
#include "LoansWindow.h"
#include "OverdueScan.h"
#include "Utf8Text.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#if LENDVAULT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

#include <algorithm>
#include <chrono>
#include <climits>

namespace lendvault {

namespace {

// Long enough to be read, short enough not to stay in the way.
constexpr std::chrono::seconds NoticeTime{20};

#if LENDVAULT_HAVE_DBUS
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
// The notification standard gives this key to a click on the notification itself, not on a button
// in it.
const QString OpenAction = QStringLiteral("default");
#endif

} // namespace

QString overdueReminderText(int overdue)
{
    return text("Просрочено вещей: %1").arg(overdue);
}

OverdueReminder::OverdueReminder(QWidget& window, std::array<std::filesystem::path, CategoryCount> files)
    : QObject(&window), m_window(window), m_files(std::move(files))
{
}

OverdueReminder::~OverdueReminder()
{
    // Set before joining, so that the count can end early instead of holding up the exit. The join
    // is required: destroying a std::thread that is still joinable ends the program.
    m_stop = true;
    if (m_count.joinable())
        m_count.join();
}

void OverdueReminder::windowShown()
{
    if (!remindsOfOverdue())
        return;
    // There is no handle until the window has a native one, and then nothing is started, so this
    // is to be called once the window has been shown.
    QWindow* handle = m_window.windowHandle();
    if (handle && handle->isExposed()) {
        QTimer::singleShot(0, this, &OverdueReminder::startCount);
        return;
    }
    // Showing the window again before it is exposed does no harm: Qt does not install the same
    // filter twice.
    if (handle)
        handle->installEventFilter(this);
}

bool OverdueReminder::eventFilter(QObject* watched, QEvent* event)
{
    auto* handle = qobject_cast<QWindow*>(watched);
    // Expose events also come when a window stops being visible, hence the second look at
    // isExposed().
    if (handle && event->type() == QEvent::Expose && handle->isExposed()) {
        handle->removeEventFilter(this);
        // Behind the first paint, which this event is about to start.
        QTimer::singleShot(0, this, &OverdueReminder::startCount);
    }
    return QObject::eventFilter(watched, event);
}

void OverdueReminder::startCount()
{
    // One count a run, however often the window is shown.
    if (m_count.joinable())
        return;
    // Day and period are read here and copied into the thread, so a change of the settings during
    // the count does not reach it.
    const DayNumber today = currentDay();
    const int loanDays = savedLoanDays();
    m_count = std::thread([this, today, loanDays] {
        // No value means no result: nothing is told and counted() stays empty, which differs from
        // a count of 0.
        const std::optional<std::size_t> overdue = countOverdueOnDisk(m_files, today, loanDays, m_stop);
        if (!overdue)
            return;
        // Posted to this object, which waits for the thread before it goes,
        // and its pending events go with it.
        const int count = static_cast<int>(std::min<std::size_t>(*overdue, INT_MAX));
        // Queued, so told() runs in this object's thread, where widgets may be made.
        QMetaObject::invokeMethod(this, [this, count] { told(count); }, Qt::QueuedConnection);
    });
}

void OverdueReminder::told(int overdue)
{
    // Set before the signal, so a slot of countMade() already finds the number in counted(). A
    // count of 0 is announced there too, but not to the user.
    m_counted = overdue;
    emit countMade(overdue);
    if (overdue == 0)
        return;
#if LENDVAULT_HAVE_DBUS
    notifyDesktop(overdue);
#else
    showNotice(overdue);
#endif
}

#if LENDVAULT_HAVE_DBUS
void OverdueReminder::notifyDesktop(int overdue)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        showNotice(overdue);
        return;
    }
    // Subscribed before the notification is sent, so a quick click is not missed. The empty
    // service name accepts the signal from any sender.
    bus.connect(QString(), NotificationsPath, NotificationsInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(desktopActionInvoked(uint, QString)));
    QDBusMessage call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                       NotificationsInterface, QStringLiteral("Notify"));
    // The order and the types are fixed by Notify's signature, hence uint(0) and int(-1): the
    // first replaces no earlier notification, the last leaves the time on screen to the service.
    call << QString::fromLatin1(AppTitle) << uint(0) << QString::fromLatin1(AppId) << overdueReminderText(overdue)
         << text("Их пора вернуть. Открыть «Кто что взял»: Ctrl+L.")
         << QStringList{OpenAction, text("Открыть «Кто что взял»")} << QVariantMap() << int(-1);
    // Sent without waiting, so a slow service does not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, overdue](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        // No service, or one that refused: the notice tells it instead.
        if (reply.isError())
            showNotice(overdue);
        else
            m_notification = reply.value();
    });
}

void OverdueReminder::desktopActionInvoked(uint id, const QString& action)
{
    // The service may report actions on other programs' notifications too, so the id must match.
    // Valid ids are never 0; going back to 0 makes one notification count as chosen once.
    if (m_notification != 0 && id == m_notification && action == OpenAction) {
        m_notification = 0;
        emit chosen();
    }
}
#endif

void OverdueReminder::showNotice(int overdue)
{
    // A window of its own in the corner where notices appear: the designed
    // form keeps its layout, and, as a tooltip is, it is never activated, so
    // the focus stays where the user has it.
    auto* notice = new QFrame(&m_window, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    notice->setObjectName(QStringLiteral("OverdueNotice"));
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    // Closing deletes the notice, which also clears the QPointer m_notice.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setFrameShape(QFrame::Box);
    notice->setAccessibleName(overdueReminderText(overdue));
    applyFormLook(notice);
    m_noticeText = new QLabel(overdueReminderText(overdue), notice);
    m_noticeText->setObjectName(QStringLiteral("OverdueNoticeText"));
    auto* open = new QPushButton(text("Открыть «Кто что взял»"), notice);
    open->setObjectName(QStringLiteral("OverdueNoticeOpen"));
    open->setAccessibleName(open->text());
    auto* close = new QToolButton(notice);
    close->setObjectName(QStringLiteral("OverdueNoticeClose"));
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(text("Закрыть"));
    auto* layout = new QHBoxLayout(notice);
    layout->addWidget(m_noticeText, 1);
    layout->addWidget(open);
    layout->addWidget(close);
    // The deletion on close is deferred, so the button outlives its own click.
    connect(open, &QPushButton::clicked, this, [this] {
        dismiss();
        emit chosen();
    });
    connect(close, &QToolButton::clicked, this, &OverdueReminder::dismiss);
    // Tied to the notice: if it is closed earlier, the timer goes with it.
    QTimer::singleShot(NoticeTime, notice, &QWidget::close);
    // The size must be settled first, as the position is reckoned from it. On a free area of 1920
    // by 1040 from 0, 0, a notice of 300 by 50 goes to 1603, 973.
    notice->adjustSize();
    const QRect room = m_window.screen()->availableGeometry();
    notice->move(room.right() - notice->width() - 16, room.bottom() - notice->height() - 16);
    notice->show();
    m_notice = notice;
}

// Does nothing when no notice is up; a notification shown by the desktop is left alone.
void OverdueReminder::dismiss()
{
    if (m_notice)
        m_notice->close();
}

} // namespace lendvault
