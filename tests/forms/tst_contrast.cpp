/*
 * Builds the main window, the About box and an entry dialog under a series of application palettes
 * and checks the colours their texts end up with. On dark palettes each text must reach the
 * minimum contrast with its ground, and each designed colour must have changed but kept its hue;
 * on light palettes the designed colours must be untouched. A test first sets the application
 * palette and then builds the forms, because they read it while being built. Colours are read from
 * the widgets' palettes, not from painted pixels. The contrast formula the other tests lean on is
 * checked against known ratios.
 */
#include "About.h"
#include "Base.h"
#include "DataFolder.h"
#include "EntryDialog.h"
#include "FormLook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>

#include <memory>
#include <vector>

using lendvault::CategoryBinding;
using lendvault::CategoryBindings;
using lendvault::contrastRatio;
using lendvault::EntryDialog;
using lendvault::EntryVariant;
using lendvault::MinimumContrast;
using lendvault::TAbout;
using lendvault::TBase;

namespace {

// A colour scheme as a desktop hands it to Qt: window, button face, text.
QPalette scheme(const QColor& window, const QColor& button, const QColor& text)
{
    // Qt derives the remaining roles from these two colours. The text roles are then set without
    // naming a group, which covers active, inactive and disabled alike.
    QPalette palette(button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, text);
    // A factor of 115 divides the brightness by 1.15, so a window grey of 53 gives a base of about
    // 46, while black stays black.
    palette.setColor(QPalette::Base, window.darker(115));
    return palette;
}

// The form is "Base" or, for anything else, the About box; the control is looked up by its object
// name.
struct DesignedColour {
    const char* form;
    const char* control;
    QColor colour;
};

// The colours the forms were designed with, on their button-face ground.
const std::vector<DesignedColour>& designedColours()
{
    static const std::vector<DesignedColour> colours = {
        {"Base", "Label3", QColor(0, 128, 0)},   {"Base", "Label8", QColor(0, 0, 128)},
        {"Base", "BitBtn1", QColor(0, 0, 255)},  {"Base", "BitBtn2", QColor(0, 0, 255)},
        {"Base", "BitBtn3", QColor(0, 0, 255)},  {"Base", "BitBtn4", QColor(0, 0, 255)},
        {"Base", "BitBtn5", QColor(0, 0, 255)},  {"Base", "BitBtn6", QColor(0, 0, 255)},
        {"Base", "BitBtn7", QColor(0, 0, 255)},  {"About", "Label1", QColor(0, 0, 255)},
        {"About", "Label4", QColor(128, 0, 0)},  {"About", "Label5", QColor(0, 128, 128)},
    };
    return colours;
}

// One text as the forms draw it: its colour and what lies behind it.
struct DrawnText {
    QString where;
    QColor text;
    QColor ground;
};

// Shows each designed colour once as drawn, for the record of a run.
void logDrawn(QStringList& logged, const DesignedColour& d, const QColor& drawn, const QColor& ground)
{
    const QString line = QStringLiteral("%1 drawn %2 on %3: %4:1")
                             .arg(d.colour.name(), drawn.name(), ground.name())
                             .arg(contrastRatio(drawn, ground), 0, 'f', 2);
    // Several Base buttons share one blue, and those drawn alike give the same line, so it is
    // logged once per test row.
    if (logged.contains(line))
        return;
    logged << line;
    qInfo("%s", qPrintable(line));
}

std::vector<DrawnText> textsOf(QWidget* form)
{
    std::vector<DrawnText> texts;
    // Labels are measured on the window colour and buttons on the button face, since a scheme may
    // give the two different values.
    const auto add = [&](QWidget* w, QPalette::ColorRole text, QPalette::ColorRole ground) {
        texts.push_back({form->objectName() + QLatin1Char('/') + w->objectName(), w->palette().color(text),
                         w->palette().color(ground)});
    };
    // A label without text has nothing to read and is left out; buttons are taken whether or not
    // they carry text.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            add(label, QPalette::WindowText, QPalette::Window);
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        add(button, QPalette::ButtonText, QPalette::Button);
    return texts;
}

} // namespace

class tst_Contrast : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyTextReadableOnDarkSchemes_data();
    void everyTextReadableOnDarkSchemes();
    void designedColoursKeptOnLightSchemes_data();
    void designedColoursKeptOnLightSchemes();
    void ratioFormula_data();
    void ratioFormula();

private:
    void buildForms();
    QColor drawnColour(const DesignedColour& d) const;

    // Declared before the forms so that the folder outlives the main window, which is given its
    // path.
    lendvault::test::DataFolder m_data;
    std::unique_ptr<TBase> m_base;
    std::unique_ptr<TAbout> m_about;
    std::unique_ptr<EntryDialog> m_entry;
    QPalette m_applicationPalette;
};

void tst_Contrast::init()
{
    m_applicationPalette = QApplication::palette();
}

void tst_Contrast::cleanup()
{
    // The About box was built with a pointer to the main window, so it goes before it.
    m_entry.reset();
    m_about.reset();
    m_base.reset();
    QApplication::setPalette(m_applicationPalette);
    // A window left over here would carry this row's colours into the next one.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// The forms take their colours from the scheme when they are built.
void tst_Contrast::buildForms()
{
    m_base = std::make_unique<TBase>(m_data.path());
    // Every category shown once, so that all its controls are there.
    for (const CategoryBinding& b : CategoryBindings)
        m_base->switchToCategory(b.category);
    m_about = std::make_unique<TAbout>(m_base.get());
    m_entry = std::make_unique<EntryDialog>(EntryVariant::TAdd2);
}

// The colour a designed control is drawn in; invalid where it is missing.
QColor tst_Contrast::drawnColour(const DesignedColour& d) const
{
    QWidget* form = QLatin1String(d.form) == QLatin1String("Base") ? static_cast<QWidget*>(m_base.get())
                                                                    : m_about.get();
    const QString name = QLatin1String(d.control);
    // The main window finds its controls through its own lookup, the About box through the object
    // tree; both give null for an unknown name.
    const auto* w = form == m_base.get() ? m_base->control(name) : form->findChild<QWidget*>(name);
    // The widget's own foreground role is used, so the same lookup serves labels and buttons.
    return w ? w->palette().color(w->foregroundRole()) : QColor();
}

void tst_Contrast::everyTextReadableOnDarkSchemes_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("grey 53") << scheme(QColor(53, 53, 53), QColor(53, 53, 53), Qt::white);
    // The face is lighter than the window here, so a colour adjusted for one ground only may fall
    // short on the other.
    QTest::newRow("blue-grey, lighter face") << scheme(QColor(42, 46, 50), QColor(49, 54, 59), QColor(252, 252, 252));
    QTest::newRow("black") << scheme(Qt::black, Qt::black, Qt::white);
    QTest::newRow("grey 80") << scheme(QColor(80, 80, 80), QColor(80, 80, 80), QColor(230, 230, 230));
}

void tst_Contrast::everyTextReadableOnDarkSchemes()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    buildForms();

    for (QWidget* form : std::initializer_list<QWidget*>{m_base.get(), m_about.get(), m_entry.get()}) {
        const std::vector<DrawnText> texts = textsOf(form);
        // With no texts the loop below would pass without having checked anything.
        QVERIFY(!texts.empty());
        for (const DrawnText& t : texts) {
            const double ratio = contrastRatio(t.text, t.ground);
            QVERIFY2(ratio >= MinimumContrast,
                     qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                    .arg(t.where, t.text.name(), t.ground.name())
                                    .arg(ratio, 0, 'f', 2)));
        }
    }
    // Each designed colour was changed for the scheme, not left out.
    QStringList logged;
    for (const DesignedColour& d : designedColours()) {
        const QColor drawn = drawnColour(d);
        // A control that was renamed or removed fails here by name, before its invalid colour
        // could pass as a changed one.
        QVERIFY2(drawn.isValid(), d.control);
        QVERIFY2(drawn != d.colour, d.control);
        logDrawn(logged, d, drawn, palette.color(QPalette::Button));
        // Lightened towards white, which keeps the hue.
        QVERIFY2(drawn.hue() == d.colour.hue(),
                 qPrintable(QStringLiteral("%1: %2 from %3").arg(QLatin1String(d.control), drawn.name(), d.colour.name())));
    }
}

void tst_Contrast::designedColoursKeptOnLightSchemes_data()
{
    QTest::addColumn<QPalette>("palette");
    // This palette comes from the style the test runs with, so its colours can differ between
    // platforms.
    QTest::newRow("the style's own") << QApplication::style()->standardPalette();
    QTest::newRow("classic grey face") << scheme(QColor(212, 208, 200), QColor(212, 208, 200), Qt::black);
    QTest::newRow("white") << scheme(Qt::white, QColor(240, 240, 240), Qt::black);
}

void tst_Contrast::designedColoursKeptOnLightSchemes()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    buildForms();
    QStringList logged;
    for (const DesignedColour& d : designedColours()) {
        // A missing control gives an invalid colour, which differs from the designed one and fails
        // here too.
        QCOMPARE(drawnColour(d), d.colour);
        logDrawn(logged, d, d.colour, palette.color(QPalette::Button));
    }
}

// Known ratios (WCAG 2's own examples and the extremes).
void tst_Contrast::ratioFormula_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance: white on black is
    // 1.05 / 0.05 = 21, and blue, with luminance 0.0722, on black is 0.1222 / 0.05 = 2.44.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(0, 128, 0) << QColor(0, 128, 0) << 1.0;
    QTest::newRow("#777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("blue on black") << QColor(0, 0, 255) << QColor(Qt::black) << 2.44;
}

void tst_Contrast::ratioFormula()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected values are rounded to two decimals (4.478 is listed as 4.48), hence the
    // tolerance.
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
    // Callers pass text and ground without knowing which is lighter, so the order must not matter.
    QCOMPARE(contrastRatio(a, b), contrastRatio(b, a));
}

QTEST_MAIN(tst_Contrast)

#include "tst_contrast.moc"
