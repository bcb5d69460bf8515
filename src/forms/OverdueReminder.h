#pragma once

#include "CategoryStore.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

class QFrame;
class QLabel;
class QWidget;

namespace lendvault {

// Tells the user once per run, after the window has first become viewable,
// how many lent things are overdue: through the desktop's notification
// service where there is one, otherwise in a small notice beside the
// window that takes no focus. The count is made on a thread of its own from
// the files on disk, so that neither the start nor the window waits for it.
// Choosing the reminder asks for the overview.
class OverdueReminder : public QObject {
    Q_OBJECT

public:
    OverdueReminder(QWidget& window, std::array<std::filesystem::path, CategoryCount> files);
    ~OverdueReminder() override;

    // When the window is first shown: counts as soon as it is viewable,
    // unless the user turned the reminder off.
    void windowShown();
    // The notice goes, as the overview has been opened.
    void dismiss();

    // The count once made, whether told or not.
    std::optional<int> counted() const noexcept { return m_counted; }
    // The notice, while it is shown; for the tests.
    QFrame* notice() const noexcept { return m_notice; }

signals:
    void countMade(int overdue);
    // The user chose the reminder.
    void chosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startCount();
    void told(int overdue);
    void showNotice(int overdue);
#if LENDVAULT_HAVE_DBUS
    void notifyDesktop(int overdue);
private slots:
    void desktopActionInvoked(uint id, const QString& action);
#endif

private:
    QWidget& m_window;
    std::array<std::filesystem::path, CategoryCount> m_files;
    std::optional<int> m_counted;
    std::atomic<bool> m_stop{false};
    std::thread m_count;
    QPointer<QFrame> m_notice;
    QLabel* m_noticeText = nullptr;
    uint m_notification = 0;
};

// The overdue things summed up as the reminder says it.
QString overdueReminderText(int overdue);

} // namespace lendvault
