/*
 * Lays the loans that a LoansModel shows out on pages and paints them on a PDF file or a printer.
 * The entry points prepare a device and its orientation, and hand it to one painting routine,
 * which takes the model's sections, measures fonts in the device's own units, splits the sections
 * into pages and draws each page from heading to footer. Page size and resolution must be settled
 * before painting starts, since the whole layout is worked out once from them. Everything is read
 * from the model, whose records must stay unchanged meanwhile.
 */
#include "LoansPrint.h"

#include "AppInfo.h"
#include "LoanTexts.h"
#include "Utf8Text.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#if LENDVAULT_HAVE_PRINT
#include <QPrintDialog>
#include <QPrinter>
#endif

#include <algorithm>

namespace lendvault {

namespace {

// Compared with the whole text of the mark column to tell an overdue row: a mark worded
// differently would be neither counted nor set in bold.
const QString Overdue = QString::fromUtf8("просрочено");

// A person's pages name them at the top, so their columns would only repeat it.
std::vector<int> printedColumns(LoansModel::Mode mode)
{
    // Eight columns for the list of things; the people and one person's things both fall through
    // to the six below.
    if (mode == LoansModel::Mode::Things)
        return {LoansModel::CategoryColumn, LoansModel::NameColumn, LoansModel::DescriptionColumn,
                LoansModel::PersonColumn,   LoansModel::PhoneColumn, LoansModel::DateColumn,
                LoansModel::DaysColumn,     LoansModel::MarkColumn};
    return {LoansModel::CategoryColumn, LoansModel::NameColumn, LoansModel::DescriptionColumn,
            LoansModel::DateColumn,     LoansModel::DaysColumn, LoansModel::MarkColumn};
}

// The columns whose texts may be cut when the line is too short for all.
bool cuttable(int column)
{
    return column == LoansModel::NameColumn || column == LoansModel::DescriptionColumn ||
           column == LoansModel::PersonColumn;
}

// Each column as wide as its longest text (of the first rows, so that a
// long register is not measured whole), the cuttable ones narrowed alike
// when that is wider than the line, or widened alike when narrower.
std::vector<int> columnWidths(const LoansModel& model, const std::vector<LoansModel::Section>& sections,
                              const std::vector<int>& columns, const QFontMetrics& body, const QFontMetrics& bold,
                              int width)
{
    // Texts of rows beyond this many don't widen a column, so a longer one there is cut with an
    // ellipsis when drawn.
    constexpr std::size_t Measured = 2000;
    const int gap = body.averageCharWidth() * 2;
    std::vector<int> natural;
    // Measured in bold even for plain rows, because the headers and the overdue rows are drawn in
    // it; the gap keeps neighbouring columns apart.
    for (const int column : columns)
        natural.push_back(bold.horizontalAdvance(LoansModel::thingHeader(column)) + gap);
    std::size_t measured = 0;
    for (const LoansModel::Section& section : sections)
        for (const LoansModel::Entry& thing : section.things) {
            // This leaves only the current section, but the count stays above the limit, so each
            // later section stops at its first thing.
            if (++measured > Measured)
                break;
            for (std::size_t i = 0; i < columns.size(); ++i)
                natural[i] = std::max(natural[i], bold.horizontalAdvance(model.thingData(thing, columns[i]).toString()) + gap);
        }
    int fixed = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        (cuttable(columns[i]) ? flexible : fixed) += natural[i];
    const int room = std::max(width - fixed, 0);
    std::vector<int> widths = natural;
    // The cuttable columns share the room in proportion to their natural widths. With a line of
    // 1000, fixed columns of 400 and cuttable ones of 300 and 500, the room is 600 and they get
    // 300 * 600 / 800 = 225 and 500 * 600 / 800 = 375. Division rounds down, so the shares never
    // add up to more than the room; the product is taken in long long so that it can't overflow an
    // int.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (cuttable(columns[i]) && flexible > 0)
            widths[i] = static_cast<int>(static_cast<long long>(natural[i]) * room / flexible);
    return widths;
}

QPageLayout::Orientation orientationFor(const LoansModel& model)
{
    return model.mode() == LoansModel::Mode::Things ? QPageLayout::Landscape : QPageLayout::Portrait;
}

} // namespace

// Each section starts on a new page. With 20 rows a page, 45 things give pages of 20, 20 and 5,
// and 40 give exactly two. The loop tests at its end, so a section without things still gets one
// page with a count of 0. No sections at all give a single page too, whose section number must not
// be used as an index.
std::vector<PrintedPage> paginate(const std::vector<LoansModel::Section>& sections, std::size_t rowsPerPage)
{
    // With zero rows a page the loop would never advance.
    rowsPerPage = std::max<std::size_t>(rowsPerPage, 1);
    std::vector<PrintedPage> pages;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const std::size_t rows = sections[s].things.size();
        std::size_t first = 0;
        do {
            const std::size_t count = std::min(rowsPerPage, rows - first);
            pages.push_back({s, first, count});
            first += count;
        } while (first < rows);
    }
    if (pages.empty())
        pages.push_back({});
    return pages;
}

bool paintLoans(const LoansModel& model, const QString& filter, QPagedPaintDevice& device)
{
    // The pages refer to this list by index, so it has to stay as it is until the last page is
    // painted.
    const std::vector<LoansModel::Section> sections = model.printSections();
    QPainter painter;
    if (!painter.begin(&device))
        return false;

    QFont body = QApplication::font();
    body.setPointSizeF(9);
    QFont bold = body;
    bold.setBold(true);
    QFont title = bold;
    title.setPointSizeF(14);
    painter.setFont(body);
    // Taken from the painter once it is on the device, and the other two built with the device, so
    // that all sizes are in its resolution and not the screen's.
    const QFontMetrics bodyMetrics = painter.fontMetrics();
    const QFontMetrics boldMetrics(bold, &device);
    const QFontMetrics titleMetrics(title, &device);
    const int line = bodyMetrics.height() * 5 / 4;
    const int width = device.width();
    const int height = device.height();
    // Above the rows go the title, a line about the page, the column headers and the space
    // between; below them two lines are kept, the last for the page number.
    const int top = titleMetrics.height() + line * 3;
    const int bottom = height - line * 2;
    // Raised to 1 while still signed: a page too low for its margins would give a negative number,
    // which turns huge as a size_t. With a height of 3000, a line of 50 and a title of 70, top is
    // 220, bottom 2900, and 53 rows fit.
    const auto rowsPerPage = static_cast<std::size_t>(std::max(1, (bottom - top) / line));
    const std::vector<PrintedPage> pages = paginate(sections, rowsPerPage);

    const std::vector<int> columns = printedColumns(model.mode());
    // Left edges with one more entry than there are columns, so that left[i + 1] is the right edge
    // of column i, the last one included.
    std::vector<int> left{0};
    for (const int w : columnWidths(model, sections, columns, bodyMetrics, boldMetrics, width))
        left.push_back(left.back() + w);
    const int gap = bodyMetrics.averageCharWidth();
    // The metrics must be those of the font the painter has set, or the text is cut at the wrong
    // place.
    const auto cell = [&](int i, int y, const QString& s, const QFontMetrics& metrics) {
        const int room = left[i + 1] - left[i] - gap;
        painter.drawText(QRect(left[i], y, room, line), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(s, Qt::ElideRight, room));
    };

    // The model's day, to which the printed days are counted, rather than the clock's at printing.
    const QString today = calendarDate(model.today()).toString(QStringLiteral("dd.MM.yyyy"));
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The painter opens the first page itself; a call for it would leave a blank sheet in
        // front.
        if (p > 0)
            device.newPage();
        const PrintedPage& page = pages[p];
        const LoansModel::Section* section = sections.empty() ? nullptr : &sections[page.section];

        QString heading = text("Кто что взял");
        QString phone;
        // Sections made from the people carry their person's row; otherwise the name is that of
        // the person whose things are shown, and an empty one leaves the general heading alone.
        const QString person = section && section->person >= 0 ? model.personName(section->person) : model.shownPerson();
        if (!person.isEmpty()) {
            heading += text(": ") + person;
            // As the people list gives it: the first of their phones written.
            for (const LoansModel::Entry& thing : section ? section->things : std::vector<LoansModel::Entry>{}) {
                phone = model.thingData(thing, LoansModel::PhoneColumn).toString();
                if (!phone.isEmpty())
                    break;
            }
        }
        painter.setFont(title);
        // The title stops at three quarters of the width, since the date is drawn at the right end
        // of the same line.
        painter.drawText(QRect(0, 0, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(heading, Qt::ElideRight, width * 3 / 4));
        painter.setFont(body);
        painter.drawText(QRect(0, 0, width, titleMetrics.height()), Qt::AlignRight | Qt::AlignVCenter, today);

        QStringList about;
        if (!phone.isEmpty())
            about << text("Телефон: %1").arg(phone);
        if (!filter.isEmpty())
            about << text("Найти: «%1»").arg(filter);
        if (section) {
            // Counted over the whole section, not this page, so each page of a section repeats the
            // same totals.
            const auto overdue = std::count_if(section->things.begin(), section->things.end(), [&](const auto& e) {
                return model.thingData(e, LoansModel::MarkColumn).toString() == Overdue;
            });
            about << text("Записей: %1, просрочено: %2").arg(section->things.size()).arg(overdue);
        }
        painter.drawText(QRect(0, titleMetrics.height(), width, line), Qt::AlignLeft | Qt::AlignVCenter,
                         about.join(QStringLiteral(" · ")));

        // The headers start one and a half lines under the title and the rule lies a line lower,
        // which leaves half a line before the rows at top.
        const int headerY = titleMetrics.height() + line * 3 / 2;
        painter.setFont(bold);
        for (std::size_t i = 0; i < columns.size(); ++i)
            cell(int(i), headerY, LoansModel::thingHeader(columns[i]), boldMetrics);
        painter.drawLine(0, headerY + line, width, headerY + line);

        int y = top;
        if (!section || section->things.empty()) {
            painter.setFont(body);
            painter.drawText(QRect(0, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, text("Нет записей"));
        } else {
            for (std::size_t r = page.first; r < page.first + page.count; ++r, y += line) {
                const LoansModel::Entry& thing = section->things[r];
                // On paper without colour an overdue row stands out in bold.
                const bool overdue = model.thingData(thing, LoansModel::MarkColumn).toString() == Overdue;
                painter.setFont(overdue ? bold : body);
                for (std::size_t i = 0; i < columns.size(); ++i)
                    cell(int(i), y, model.thingData(thing, columns[i]).toString(), overdue ? boldMetrics : bodyMetrics);
            }
        }
        painter.setFont(body);
        // The total is known already on the first page because the sections were split before any
        // painting.
        painter.drawText(QRect(0, height - line, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                         text("Страница %1 из %2").arg(p + 1).arg(pages.size()));
    }
    return painter.end();
}

bool saveLoansPdf(const LoansModel& model, const QString& filter, const QString& file)
{
    QPdfWriter writer(file);
    writer.setTitle(text("Кто что взял"));
    writer.setCreator(QString::fromLatin1(AppTitle));
    // Set before painting, as are the paper and margins: paintLoans reads the device's width and
    // height once, at its start.
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientationFor(model), QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    return paintLoans(model, filter, writer);
}

bool canPrintLoans()
{
    // The macro is used here as a value as well as in #if, so a build without printing has to
    // define it as 0 rather than leave it undefined.
    return LENDVAULT_HAVE_PRINT != 0;
}

void printLoans(const LoansModel& model, const QString& filter, QWidget* parent)
{
#if LENDVAULT_HAVE_PRINT
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(text("Кто что взял"));
    printer.setPageOrientation(orientationFor(model));
    // The dialog works on this same printer, so the orientation set above is what it starts from,
    // and the layout is measured only after it is accepted. Cancelling prints nothing.
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted)
        paintLoans(model, filter, printer);
#else
    Q_UNUSED(model);
    Q_UNUSED(filter);
    Q_UNUSED(parent);
#endif
}

} // namespace lendvault
