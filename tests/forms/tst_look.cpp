// The designed look with the fonts the system has: every caption and a full
// date fit the rectangles the forms give them, a list entry cut by the
// list's width shows the whole Name as its tooltip, message boxes leave room
// for their caption.

#include "About.h"
#include "Base.h"
#include "CategoryBinding.h"
#include "DataFolder.h"
#include "EntryDialog.h"
#include "FocusRing.h"
#include "FormLook.h"
#include "WindowIcon.h"
#include "WindowProbe.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <utility>
#include <vector>

using namespace lendvault;
using lendvault::test::DataFolder;
using lendvault::test::onNextModal;
using lendvault::test::recordBytes;

namespace {

// The room a caption has on its form: from its left edge to the next thing
// on its right (a box, a frame's edge), as high as the form's row.
struct Room {
    const char* form;
    const char* name;
    int width;
    int height;
};

// Labels size themselves to their text, so what matters is that the text
// stays clear of its neighbours and that the label holds it whole.
constexpr Room LabelRooms[] = {
    {"Base", "Label1", 264 - 8, 13},      // up to "Описание:"
    {"Base", "Label2", 441 - 264, 13},    // over the Description field
    {"Base", "Label3", 521 - 272 - 8, 13},// inside Bevel1
    {"Base", "Label4", 344 - 272, 13},    // up to the Person field
    {"Base", "Label9", 344 - 272, 13},
    {"Base", "Label5", 344 - 272, 13},    // up to the Phone field
    {"Base", "Label6", 344 - 272, 13},    // up to the Date field
    {"Base", "Label7", 673 - 576 - 8, 13},// inside Bevel2
    {"Base", "Label8", 521 - 312, 20},    // inside Bevel1
    {"Add2", "Label1", 104 - 24, 13},     // up to its box
    {"Add2", "Label2", 104 - 24, 13},
    {"Add2", "Label3", 104 - 24, 13},
    {"Add2", "Label4", 104 - 24, 13},
    {"Add2", "Label5", 104 - 24, 13},
    {"Add", "Label3", 104 - 24, 13},
    {"About", "Label1", 277 - 72 - 2, 20}, // up to the raised frame
    {"About", "Label2", 277 - 72 - 2, 13},
    {"About", "Label3", 277 - 72 - 2, 13},
    {"About", "Label4", 277 - 72 - 2, 13},
    {"About", "Label5", 277 - 72 - 2, 16},
};

// Pixels a caption keeps clear of a button's edge on each side.
constexpr int ButtonAir = 2;

} // namespace

class tst_Look : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void labelsFitTheirRoom_data();
    void labelsFitTheirRoom();
    void buttonCaptionsFit_data();
    void buttonCaptionsFit();
    void aFullDateFitsTheDateFields_data();
    void aFullDateFitsTheDateFields();
    void listEntriesFitTheirRows();
    void cutEntriesShowTheWholeNameAsTooltip_data();
    void cutEntriesShowTheWholeNameAsTooltip();
    void cutDetailsShowTheirWholeTextAsTooltip_data();
    void cutDetailsShowTheirWholeTextAsTooltip();
    void messageBoxesHoldTheirCaption();
    void focusIsVisibleAtAGlance_data();
    void focusIsVisibleAtAGlance();
    void chosenSwitchButtonIsMarkedAtAGlance_data();
    void chosenSwitchButtonIsMarkedAtAGlance();
    void iconPictureUsesThePixelsTheScreenNeeds_data();
    void iconPictureUsesThePixelsTheScreenNeeds();
    void spokenNames_data();
    void spokenNames();

private:
    // The main window opened anew in `palette`.
    TBase& openIn(const QPalette& palette);
    QWidget* form(const QByteArray& name) const;
    template <class T>
    T* child(const QByteArray& formName, const QByteArray& name) const;

    test::WindowOverFolder m_fixture;
    std::unique_ptr<EntryDialog> m_add;
    std::unique_ptr<EntryDialog> m_add2;
    std::unique_ptr<TAbout> m_about;
};

void tst_Look::init()
{
    m_fixture.begin();
    m_fixture.open();
    m_add = std::make_unique<EntryDialog>(EntryVariant::TAdd);
    m_add2 = std::make_unique<EntryDialog>(EntryVariant::TAdd2);
    m_about = std::make_unique<TAbout>(m_fixture.window.get());
}

void tst_Look::cleanup()
{
    QToolTip::hideText();
    m_about.reset();
    m_add.reset();
    m_add2.reset();
    m_fixture.end();
}

TBase& tst_Look::openIn(const QPalette& palette)
{
    const QPalette before = QApplication::palette();
    // The forms take the scheme in use when they are built.
    m_fixture.window.reset();
    QApplication::setPalette(palette);
    TBase& window = m_fixture.open();
    QApplication::setPalette(before);
    return window;
}

QWidget* tst_Look::form(const QByteArray& name) const
{
    if (name == "Base")
        return m_fixture.window.get();
    if (name == "Add")
        return m_add.get();
    if (name == "Add2")
        return m_add2.get();
    return m_about.get();
}

template <class T>
T* tst_Look::child(const QByteArray& formName, const QByteArray& name) const
{
    const QString objectName = QString::fromLatin1(name);
    T* widget = formName == "Base" ? qobject_cast<T*>(m_fixture.window->control(objectName))
                                   : form(formName)->findChild<T*>(objectName);
    if (!widget)
        qFatal("no %s in %s", name.constData(), formName.constData());
    return widget;
}

void tst_Look::labelsFitTheirRoom_data()
{
    QTest::addColumn<QByteArray>("formName");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QSize>("room");
    for (const Room& r : LabelRooms)
        QTest::addRow("%s %s", r.form, r.name) << QByteArray(r.form) << QByteArray(r.name) << QSize(r.width, r.height);
}

void tst_Look::labelsFitTheirRoom()
{
    QFETCH(QByteArray, formName);
    QFETCH(QByteArray, name);
    QFETCH(QSize, room);
    const QLabel* label = child<QLabel>(formName, name);
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= room.width(),
             qPrintable(QStringLiteral("«%1» is %2 wide, room %3")
                            .arg(label->text())
                            .arg(metrics.horizontalAdvance(label->text()))
                            .arg(room.width())));
    QVERIFY2(metrics.height() <= room.height(), qPrintable(QStringLiteral("%1 high, room %2").arg(metrics.height()).arg(room.height())));
    // Sized in the font it is drawn in, the label shows its whole text.
    QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()),
             qPrintable(QStringLiteral("«%1» is %2 wide, the label %3")
                            .arg(label->text())
                            .arg(metrics.horizontalAdvance(label->text()))
                            .arg(label->width())));
}

void tst_Look::buttonCaptionsFit_data()
{
    QTest::addColumn<QByteArray>("formName");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QSize>("size");  // as designed
    const struct {
        const char* form;
        const char* name;
        QSize size;
    } buttons[] = {
        {"Base", "BitBtn1", {45, 25}}, {"Base", "BitBtn3", {45, 25}},  {"Base", "BitBtn5", {50, 25}},
        {"Base", "BitBtn4", {68, 25}}, {"Base", "BitBtn6", {60, 25}},  {"Base", "BitBtn2", {75, 25}},
        {"Base", "BitBtn7", {65, 25}}, {"Base", "Button8", {89, 25}},  {"Base", "Button9", {75, 25}},
        {"Base", "Button21", {75, 17}}, {"Base", "Button22", {75, 17}}, {"Add2", "BitBtn2", {75, 25}},
        {"Add2", "BitBtn1", {81, 25}}, {"Add2", "Button1", {75, 25}},  {"About", "BitBtn1", {75, 25}},
    };
    for (const auto& b : buttons)
        QTest::addRow("%s %s", b.form, b.name) << QByteArray(b.form) << QByteArray(b.name) << b.size;
}

void tst_Look::buttonCaptionsFit()
{
    QFETCH(QByteArray, formName);
    QFETCH(QByteArray, name);
    QFETCH(QSize, size);
    const QPushButton* button = child<QPushButton>(formName, name);
    QCOMPARE(button->size(), size);
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = QRect(QPoint(), size);
    QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (!button->icon().isNull())
        room.setWidth(room.width() - button->iconSize().width() - 4);
    const QFontMetrics metrics(button->font());
    const int width = metrics.horizontalAdvance(button->text());
    QVERIFY2(width + 2 * ButtonAir <= room.width(),
             qPrintable(QStringLiteral("«%1» is %2 wide, room %3").arg(button->text()).arg(width).arg(room.width())));
    QVERIFY2(metrics.height() <= room.height(), qPrintable(QStringLiteral("%1 high, room %2").arg(metrics.height()).arg(room.height())));
}

void tst_Look::aFullDateFitsTheDateFields_data()
{
    QTest::addColumn<QByteArray>("formName");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("main window, Disks") << QByteArray("Base") << QByteArray("Edit4");
    QTest::newRow("main window, Miscellaneous") << QByteArray("Base") << QByteArray("Edit28");
    QTest::newRow("entry dialog") << QByteArray("Add2") << QByteArray("edDate2");
}

void tst_Look::aFullDateFitsTheDateFields()
{
    QFETCH(QByteArray, formName);
    QFETCH(QByteArray, name);
    const QLineEdit* edit = child<QLineEdit>(formName, name);
    QCOMPARE(edit->width(), 65);
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // The text's line inside the frame, less the edit's own margin of two
    // pixels each side.
    const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 2 * 2;
    const int width = QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("00.00.0000"));
    QVERIFY2(width <= room, qPrintable(QStringLiteral("%1 wide, room %2").arg(width).arg(room)));
}

namespace {

// The rows of pixels of `image` between `top` and `bottom` that hold ink,
// anything other than `background`.
std::pair<int, int> inkRows(const QImage& image, int top, int bottom, QRgb background)
{
    int first = -1;
    int last = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

} // namespace

// What the list draws: rows of the designed 13 pixels one under the other,
// each entry's letters whole (the marks of Ё and Й and the tails of Щ and у
// as tall as the same text drawn with no row around it), none running into
// its neighbour.
void tst_Look::listEntriesFitTheirRows()
{
    m_fixture.window.reset();
    const QStringList names{QStringLiteral("Ёжик Щукин"), QString(), QStringLiteral("Йод и ёлочка"),
                            QStringLiteral("рубщик Ўдыц"), QStringLiteral("ЙЁЇЩДЦжщдцуру")};
    std::string bytes;
    for (const QString& name : names)
        bytes += recordBytes(name.toStdString());
    m_fixture.data->write("books.db", bytes);
    TBase& window = m_fixture.open();
    window.switchToCategory(Category::Books);
    // No highlight: every row is drawn on the list's own background.
    window.setSelectedRow(Category::Books, -1);
    QListView* list = window.list(Category::Books);
    const QImage drawn = list->viewport()->grab().toImage();
    const QRgb background = drawn.pixel(drawn.width() - 2, drawn.height() - 2);

    for (int row = 0; row < names.size(); ++row) {
        const QModelIndex entry = list->model()->index(row, 0);
        const QRect place = list->visualRect(entry);
        QCOMPARE(place.height(), 13);
        QCOMPARE(place.top(), row * 13);
        const auto [top, bottom] = inkRows(drawn, place.top(), place.bottom(), background);
        if (names[row].isEmpty()) {
            QCOMPARE(top, -1);
            continue;
        }
        // The same entry drawn by the list's own delegate into a row with
        // room all round.
        QImage free(drawn.width(), 60, QImage::Format_ARGB32);
        free.fill(Qt::white);
        {
            QStyleOptionViewItem option;
            option.initFrom(list);
            option.widget = list;
            option.font = list->font();
            option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
            option.rect = free.rect();
            QPainter painter(&free);
            list->itemDelegate()->paint(&painter, option, entry);
        }
        const auto [freeTop, freeBottom] = inkRows(free, 0, free.height() - 1, QColor(Qt::white).rgb());
        QVERIFY2(bottom - top == freeBottom - freeTop,
                 qPrintable(QStringLiteral("row %1 is cut: %2 rows of ink drawn of %3")
                                .arg(row).arg(bottom - top + 1).arg(freeBottom - freeTop + 1)));
    }
}

void tst_Look::cutEntriesShowTheWholeNameAsTooltip_data()
{
    QTest::addColumn<int>("longAt");  // the row of the long name among short ones
    QTest::newRow("long name first") << 0;
    QTest::newRow("long name last") << 2;
    QTest::newRow("long name between") << 1;
}

// However the names lie, a long one is shortened with «…» at the list's
// edge, with no scroll bar across, and its tooltip holds it whole.
void tst_Look::cutEntriesShowTheWholeNameAsTooltip()
{
    QFETCH(int, longAt);
    m_fixture.window.reset();
    const QString longName = QString(49, u'Ш');
    QStringList names{QStringLiteral("Короткое"), QStringLiteral("Ещё")};
    names.insert(longAt, longName);
    std::string bytes;
    for (const QString& name : names)
        bytes += recordBytes(name.toStdString());
    m_fixture.data->write("books.db", bytes);
    TBase& window = m_fixture.open();
    window.switchToCategory(Category::Books);
    QListView* list = window.list(Category::Books);
    QTRY_VERIFY(list->isVisible());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

    for (int row = 0; row < names.size(); ++row) {
        const QRect place = list->visualRect(list->model()->index(row, 0));
        QVERIFY2(place.right() <= list->viewport()->rect().right(), "an entry runs past the list's edge");
        const QPoint at = place.center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        if (row != longAt)
            QTRY_VERIFY(!QToolTip::isVisible());  // a shown tip goes after a short delay
        else
            QTRY_COMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), longName);
    }
}

void tst_Look::cutDetailsShowTheirWholeTextAsTooltip_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");

    QTest::newRow("a due date in the Date box") << int(DetailField::Date) << QStringLiteral("до 15.08.2024") << true;
    QTest::newRow("a short date") << int(DetailField::Date) << QStringLiteral("5.8.24") << false;
    QTest::newRow("a short phone") << int(DetailField::Phone) << QStringLiteral("12-34") << false;
    QTest::newRow("a long description") << int(DetailField::Description) << QString(49, u'Ж') << true;
    QTest::newRow("nothing") << int(DetailField::Date) << QString() << false;
}

void tst_Look::cutDetailsShowTheirWholeTextAsTooltip()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(bool, cut);
    m_fixture.window.reset();
    QStringList texts{QStringLiteral("Имя"), QString(), QString(), QString(), QString()};
    texts[field + 1] = text;
    m_fixture.data->write("books.db", recordBytes(texts[0].toStdString(), texts[1].toStdString(),
                                                  texts[2].toStdString(), texts[3].toStdString(),
                                                  texts[4].toStdString()));
    TBase& window = m_fixture.open();
    window.switchToCategory(Category::Books);
    window.showRecord(Category::Books, 0);
    QLineEdit* box = window.detailField(Category::Books, static_cast<DetailField>(field));
    QCOMPARE(box->text(), text);
    // What the box shows of its text, from its start.
    const bool shownWhole = box->fontMetrics().horizontalAdvance(text) < box->width() - 8;
    QVERIFY2(cut != shownWhole, "the row's text does not test what it says");
    QCOMPARE(box->toolTip(), cut ? text : QString());

    // The next record shown leaves no tip of this one behind.
    window.switchToCategory(Category::Books);
    QCOMPARE(box->toolTip(), QString());
}

void tst_Look::messageBoxesHoldTheirCaption()
{
    m_fixture.window->switchToCategory(Category::Video);  // empty: nothing to delete
    int width = 0;
    QString caption;
    onNextModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        width = modal->width();
        modal->close();
    });
    QTest::mouseClick(m_fixture.window->deleteButton(Category::Video), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("Lendvault"));
    QVERIFY2(width >= captionRoom(caption), qPrintable(QString::number(width)));
    // A caption beside its title bar's buttons needs more than a short text.
    QVERIFY(width >= 150);
}

namespace {

// The light scheme in use, a dark one, and a dark one whose highlight is
// too faint to mark anything on its button face.
std::vector<std::pair<const char*, QPalette>> schemes()
{
    QPalette dark(QColor(53, 53, 53), QColor(53, 53, 53));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, Qt::white);
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    QPalette faintHighlight = dark;
    faintHighlight.setColor(QPalette::Highlight, QColor(70, 70, 70));
    return {{"light", QApplication::palette()}, {"dark", dark}, {"dark, faint highlight", faintHighlight}};
}

} // namespace

void tst_Look::focusIsVisibleAtAGlance_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("control");

    for (const auto& [name, palette] : schemes()) {
        QTest::addRow("%s, list", name) << palette << QStringLiteral("ListBox5");
        QTest::addRow("%s, switch button", name) << palette << QStringLiteral("BitBtn3");
        QTest::addRow("%s, Выход", name) << palette << QStringLiteral("Button9");
    }
}

// The focused control's edge is drawn in a colour that stands out from the
// button face by 3:1 at least; once the focus moves on, the mark goes.
void tst_Look::focusIsVisibleAtAGlance()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, control);
    TBase& window = openIn(palette);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.switchToCategory(Category::Books);
    QWidget* focused = window.control(control);
    QVERIFY(focused);
    const auto edge = [&] {
        const QImage drawn = focused->grab().toImage();
        return QList<QColor>{drawn.pixelColor(0, drawn.height() / 2), drawn.pixelColor(1, drawn.height() / 2),
                             drawn.pixelColor(drawn.width() / 2, 0), drawn.pixelColor(drawn.width() / 2, 1)};
    };

    focused->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(focused->hasFocus());
    const QColor ring = FocusRing::colour(focused->palette());
    QCOMPARE(focused->palette().color(QPalette::Button), palette.color(QPalette::Button));
    QVERIFY2(contrastRatio(ring, palette.color(QPalette::Button)) >= 3.0, qPrintable(ring.name()));
    for (const QColor& pixel : edge())
        QCOMPARE(pixel.name(), ring.name());

    window.switchButton(Category::Cassettes)->setFocus();
    QTRY_VERIFY(!focused->hasFocus());
    for (const QColor& pixel : edge())
        QVERIFY2(pixel.name() != ring.name(), qPrintable(pixel.name()));
}

void tst_Look::chosenSwitchButtonIsMarkedAtAGlance_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const auto& [name, palette] : schemes())
        QTest::newRow(name) << palette;
}

// Under the caption of the shown category's switch button, and of no other,
// lies a bar that stands out from the button face by 3:1 at least.
void tst_Look::chosenSwitchButtonIsMarkedAtAGlance()
{
    QFETCH(QPalette, palette);
    TBase& window = openIn(palette);
    const auto marked = [&](Category c) {
        QPushButton* button = window.switchButton(c);
        const QColor mark = FocusRing::colour(button->palette());
        const QColor face = button->palette().color(QPalette::Button);
        if (contrastRatio(mark, face) < 3.0)
            qFatal("the mark %s is faint on %s", qPrintable(mark.name()), qPrintable(face.name()));
        const QImage drawn = button->grab().toImage();
        const int x = drawn.width() / 2;
        return drawn.pixelColor(x, drawn.height() - 5).name() == mark.name() &&
               drawn.pixelColor(x, drawn.height() - 4).name() == mark.name();
    };

    for (const Category shown : {Category::Books, Category::Disks, Category::Miscellaneous, Category::Borrowed}) {
        window.switchToCategory(shown);
        for (const CategoryBinding& binding : CategoryBindings)
            QVERIFY2(marked(binding.category) == (binding.category == shown),
                     qPrintable(QStringLiteral("%1 shown, %2").arg(int(shown)).arg(binding.switchButton)));
    }
}

void tst_Look::iconPictureUsesThePixelsTheScreenNeeds_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<QString>("renderedAs");  // the PNG it is that exactly; empty: scaled down

    QTest::newRow("1") << qreal(1) << 32 << ":/icons/lendvault-32.png";
    QTest::newRow("1.25") << qreal(1.25) << 40 << QString();
    QTest::newRow("1.5") << qreal(1.5) << 48 << ":/icons/lendvault-48.png";
    QTest::newRow("2") << qreal(2) << 64 << ":/icons/lendvault-64.png";
    QTest::newRow("3") << qreal(3) << 96 << QString();
    QTest::newRow("8, past the largest") << qreal(8) << 256 << ":/icons/lendvault-256.png";
}

// The 32-pixel picture of the forms and the About box, on a screen of each
// scale: as many device pixels as the scale needs, from a rendering that has
// them rather than the 32-pixel one stretched, and 32 pixels on the form.
void tst_Look::iconPictureUsesThePixelsTheScreenNeeds()
{
    QFETCH(qreal, ratio);
    QFETCH(int, pixels);
    QFETCH(QString, renderedAs);
    const QPixmap picture = iconPicture(32, ratio);
    const int expected = pixels;
    QCOMPARE(picture.size(), QSize(expected, expected));
    QCOMPARE(picture.devicePixelRatio(), ratio);
    if (!renderedAs.isEmpty()) {
        QImage rendered = QImage(renderedAs).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(ratio);
        QCOMPARE(picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), rendered);
    }
    else
        QVERIFY(picture.toImage() != iconPixmap(32).toImage().scaled(expected, expected));
}

void tst_Look::spokenNames_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");

    QTest::newRow("colon") << QStringLiteral("Название:") << QStringLiteral("Название");
    QTest::newRow("mnemonic and colon") << QStringLiteral("&Найти:") << QStringLiteral("Найти");
    QTest::newRow("mnemonic inside") << QStringLiteral("Вз&ято у:") << QStringLiteral("Взято у");
    QTest::newRow("an ampersand of its own") << QStringLiteral("Фильмы && книги") << QStringLiteral("Фильмы & книги");
    QTest::newRow("a lone ampersand at the end") << QStringLiteral("Дата&") << QStringLiteral("Дата");
    QTest::newRow("no caption") << QString() << QString();
}

void tst_Look::spokenNames()
{
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(spokenName(caption), spoken);
}

QTEST_MAIN(tst_Look)
#include "tst_look.moc"
