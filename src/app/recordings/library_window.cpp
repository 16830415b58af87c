/*
 * Shows the results for a folder of recordings as a table that can be sorted, filtered, opened row
 * by row and saved as CSV. library_model() turns the rows into items that carry, beside their
 * text, a sort key and in the file column the whole path. LibrarySort sits between that model and
 * the table: it orders by the keys and filters by the shown file name. Opening a row goes back
 * through the proxy to the stored path, which is passed to `open_report`. Saving works from the
 * rows themselves, so the table's filter and order do not affect the CSV.
 */
#include "app/recordings/library_window.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/widgets/event_guard.h"
#include "app/windows/file_dialogs.h"
#include "app/windows/notices.h"
#include "app/windows/window_chrome.h"
#include "core/util/atomic_file.h"

namespace orvelune {

namespace {

// These values index the cells of summary_cells() and the columns of summary_columns(), so they
// must follow the order of both. Columns after these need no name here and sort by their text.
enum Column { FILE_COLUMN, DURATION_COLUMN, PITCH_COLUMN, TONES_COLUMN };

// What a column sorts by: the numbers behind the duration and the pitch,
// the text elsewhere; failed files last among the pitches.
QVariant sort_key(const LibraryRow& row, int column, const QString& text) {
    // The -1 puts a failed file below even a recording of 0 s, so the two do not mix when sorted
    // by duration.
    if (column == DURATION_COLUMN) return row.error.empty() ? row.duration_s : -1.0;
    if (column == PITCH_COLUMN) return row.a4_hz ? *row.a4_hz : 0.0;
    return text;
}

// As people count: "track 2" before "track 10", case aside. Whatever the
// locale, so the order does not depend on where the program runs.
bool counted_before(const QString& a, const QString& b) {
    // Two positions are needed because runs of digits may differ in length: after "02" against "2"
    // the strings go on from different places.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const int a_start = i;
            const int b_start = j;
            while (i < a.size() && a[i].isDigit()) ++i;
            while (j < b.size() && b[j].isDigit()) ++j;
            const QString x = a.mid(a_start, i - a_start);
            const QString y = b.mid(b_start, j - b_start);
            // The shorter run is padded with zeros, so comparing text gives the numeric order: "2"
            // against "10" becomes "02" against "10". No number is parsed, so a long run of digits
            // can't overflow. Equal values such as "02" and "2" pass on to what follows them.
            const QString left = QString(std::max(0, int(y.size() - x.size())), '0') + x;
            const QString right = QString(std::max(0, int(x.size() - y.size())), '0') + y;
            if (left != right) return left < right;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y) return x < y;
        ++i;
        ++j;
    }
    // One string has run out here, and the one with less left goes first: "track" before "track
    // 2". Comparing whole lengths instead would let leading zeros decide.
    return a.size() - i < b.size() - j;
}

class LibrarySort : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // Both indexes belong to the source model and to the same column, so the type of the left key
    // tells how to compare the two. Text goes by counted_before(), numbers by value.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = sourceModel()->data(left, Qt::UserRole);
        const QVariant b = sourceModel()->data(right, Qt::UserRole);
        if (a.typeId() == QMetaType::QString) return counted_before(a.toString(), b.toString());
        return a.toDouble() < b.toDouble();
    }
};

// Each file by its path below the folder, so that subfolders show and can be
// filtered by; the whole path stays in the tooltip and behind the row.
QStandardItemModel* library_model(const QString& folder, const std::vector<LibraryRow>& rows, QObject* parent) {
    const QDir below(folder);
    auto* model = new QStandardItemModel(int(rows.size()), int(summary_columns().size()), parent);
    QStringList headers;
    for (const std::string& column : summary_columns()) headers << QString::fromStdString(column);
    model->setHorizontalHeaderLabels(headers);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> cells = summary_cells(rows[r]);
        for (size_t c = 0; c < cells.size(); ++c) {
            const QString text = QString::fromStdString(cells[c]);
            auto* item = new QStandardItem(c == FILE_COLUMN ? below.relativeFilePath(text) : text);
            item->setEditable(false);
            item->setToolTip(text);
            // The key is taken from the item's own text, so files sort by the path below the
            // folder, as shown.
            item->setData(sort_key(rows[r], int(c), item->text()), Qt::UserRole);
            // open_row reads the whole path from this role. The displayed text is relative and
            // would not find the file.
            if (c == FILE_COLUMN) item->setData(text, Qt::UserRole + 1);
            model->setItem(int(r), int(c), item);
        }
    }
    return model;
}

// Every column as wide as its content, but that the file and the tones take
// at most a third of the width each: the error at the end stays in view.
void fit_library_columns(QTableView* table, int window_width) {
    table->resizeColumnsToContents();
    // A window 1100 wide gives a limit of 366. The floor of 160 takes over below a width of 480.
    const int most = std::max(160, window_width / 3);
    for (const int column : {int(FILE_COLUMN), int(TONES_COLUMN)}) {
        if (table->columnWidth(column) > most) table->setColumnWidth(column, most);
    }
}

std::string csv_of(const std::vector<LibraryRow>& rows) {
    std::string text = summary_csv_header() + "\n";
    for (const LibraryRow& row : rows) text += summary_csv_line(row) + "\n";
    return text;
}

}  // namespace

QWidget* open_library_window(QWidget* root, const std::string& folder, const std::vector<LibraryRow>& rows,
                             std::function<void(const std::string& file)> open_report) {
    // fileName() is empty for a path that ends in a slash. The title then shows the folder as
    // given, and the suggested file name falls back to "library".
    const QString name = QFileInfo(QString::fromStdString(folder)).fileName();
    auto* window = new QWidget(root, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("library_window");
    close_with_keyboard(window);
    window->setWindowTitle("Library: " + (name.isEmpty() ? QString::fromStdString(folder) : name));
    auto* layout = new QVBoxLayout(window);

    auto* filter = new QLineEdit;
    filter->setObjectName("library_filter");
    filter->setPlaceholderText("Filter by name");
    filter->setClearButtonEnabled(true);
    auto* count = new QLabel;
    count->setObjectName("library_count");
    auto* top = new QHBoxLayout;
    top->addWidget(filter, 1);
    top->addWidget(count);
    layout->addLayout(top);

    auto* proxy = new LibrarySort(window);
    proxy->setSourceModel(library_model(QString::fromStdString(folder), rows, window));
    proxy->setSortRole(Qt::UserRole);
    // The filter matches the displayed text, which is the path below the folder, so typing a
    // subfolder's name keeps the files in it.
    proxy->setFilterKeyColumn(FILE_COLUMN);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto* table = new QTableView;
    table->setObjectName("library_table");
    table->setModel(proxy);
    table->setSortingEnabled(true);
    // Turning sorting on sorts by whatever the header's indicator says, so the starting column and
    // direction are set explicitly.
    table->sortByColumn(FILE_COLUMN, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Long names give way, in the middle where paths differ least, so that
    // the Error column stays in view.
    table->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(table, 1);

    const auto show_count = [proxy, count, total = rows.size()] {
        count->setText(QString("%1 of %2 recordings").arg(proxy->rowCount()).arg(total));
    };
    show_count();
    QObject::connect(filter, &QLineEdit::textChanged, window, [proxy, show_count](const QString& text) {
        guarded([&] {
            // The fixed string takes characters such as "." or "(" literally. The count is read
            // after it, once the proxy has dropped the rows that do not match.
            proxy->setFilterFixedString(text);
            show_count();
        })();
    });
    const auto open_row = [proxy, open_report](const QModelIndex& index) {
        if (!index.isValid()) return;
        // The click may land in any column, but the path is stored in the file column alone. The
        // index is the proxy's, so its row is right under any sorting or filter.
        const QModelIndex file = proxy->index(index.row(), FILE_COLUMN);
        open_report(proxy->data(file, Qt::UserRole + 1).toString().toStdString());
    };
    QObject::connect(table, &QTableView::doubleClicked, window,
                     [open_row](const QModelIndex& index) { guarded([&] { open_row(index); })(); });
    auto* open = new QAction("Open report", table);
    open->setObjectName("open_library_row");
    open->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The keys act while the table itself has the focus, so Return in the filter field opens no
    // report.
    open->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(open);
    QObject::connect(open, &QAction::triggered, window,
                     guarded([table, open_row] { open_row(table->currentIndex()); }));

    auto* buttons = new QHBoxLayout;
    auto* save = new QPushButton("Save table\u2026");
    save->setObjectName("save_library_table");
    auto* close = new QPushButton("Close");
    buttons->addWidget(save);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    const QString stem = name.isEmpty() ? QString("library") : name;
    // The handler keeps a copy of the rows, since the caller's vector may be gone when the button
    // is pressed.
    QObject::connect(
        save, &QPushButton::clicked, window, guarded([window, rows, stem] {
            const QString path =
                choose_save_path(window, FileKind::Report, "Save table", stem + ".csv", "CSV files (*.csv)");
            if (path.isEmpty()) return;
            try {
                write_file_atomically(path.toStdString(), csv_of(rows));
            } catch (const std::exception& error) {
                show_notice(window, "save_failed", "Orvelune", "The table could not be saved.", error.what());
                return;
            }
            tell_saved(window, path);
        }));
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    // Larger on a larger screen: three quarters of it, and never smaller
    // than the table needs on a laptop's.
    const QRect screen = root->screen() ? root->screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    // An available area of 1920 by 1040 gives 1440 by 780. The fallback of 1366 by 768 would give
    // 1024 by 576, so the minimum of 1100 by 600 applies.
    window->resize(std::max(1100, screen.width() * 3 / 4), std::max(600, screen.height() * 3 / 4));
    // The column limit depends on the window's width, so this follows the resize.
    fit_library_columns(table, window->width());
    cascade_from(root, window, 0);
    show_inside_screen(window);
    return window;
}

}  // namespace orvelune
