/*
 * Builds the report window of one analyzed recording. `open_recording_report` puts the timeline
 * picture and the tables into a splitter and wires the buttons, whose handlers share ownership of
 * the analysis, so it lives as long as the window needs it. The table builders turn the analysis
 * into text cells through `plain_table` and `fill_row`. Both save buttons go through `save_as`,
 * which asks for a path first and makes the content afterwards. Reports are found again among the
 * root's children by object name and a file property.
 */
#include "app/recordings/recording_report_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/live/review_window.h"
#include "app/recordings/timeline_picture.h"
#include "app/widgets/band_colours.h"
#include "app/widgets/event_guard.h"
#include "app/windows/file_dialogs.h"
#include "app/windows/notices.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"
#include "core/recording/recording_analysis.h"
#include "core/report/recording_report.h"
#include "core/review/recording_review.h"
#include "core/tones/tone_texts.h"
#include "core/util/atomic_file.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

// Used for the picture's preferred and least size as well as for the window's width, so a change
// moves all three.
constexpr int PICTURE_WIDTH = 1000;
constexpr int ROW_PADDING = 8;
constexpr int MIN_ROWS_SHOWN = 3;
constexpr int PICTURE_SHARE = 55;  // of the height the picture and the tables share at first

// Fills the cells of values that the analysis left unset.
const QString NONE = QStringLiteral("\u2013");

// The timeline, as large as the room it is given allows, never stretched
// out of its proportions: it shares the window's height with the tables.
class TimelineView : public QWidget {
public:
    // Expanding both ways, so that the view takes whatever room the splitter hands it;
    // `paintEvent` deals with proportions that don't match.
    explicit TimelineView(QImage image) : image_(std::move(image)) {
        setObjectName("timeline_picture");
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // The largest size of the picture's proportions inside a square of PICTURE_WIDTH: 1600 by 800
    // becomes 1000 by 500. The minimum below uses a quarter of that square, here 250 by 125.
    QSize sizeHint() const override { return image_.size().scaled(PICTURE_WIDTH, PICTURE_WIDTH, Qt::KeepAspectRatio); }
    QSize minimumSizeHint() const override {
        return image_.size().scaled(PICTURE_WIDTH / 4, PICTURE_WIDTH / 4, Qt::KeepAspectRatio);
    }

protected:
    // Fits the picture into the view, centred across and flush with the top. In a view of 1200 by
    // 400 a picture twice as wide as high is drawn 800 by 400, starting at x = 200. Scaling starts
    // from the full image each time, so repeated resizing loses nothing.
    void paintEvent(QPaintEvent*) override {
        const QSize size = image_.size().scaled(this->size(), Qt::KeepAspectRatio);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, 0), size), image_);
    }

private:
    QImage image_;
};

// The picture above, the tables below, sharing the height at PICTURE_SHARE
// when first shown; after that the line stands where the user moves it, and
// a taller or shorter window gives the tables two parts of the change to the
// picture's one: their rows are what a taller window is for.
class ReportSplitter : public QSplitter {
public:
    ReportSplitter() : QSplitter(Qt::Vertical) {
        setObjectName("report_splitter");
        // Neither part can be dragged shut; each keeps at least its minimum size.
        setChildrenCollapsible(false);
    }

protected:
    // Divides the height on the first show only, when the splitter has its real height: 800 gives
    // 440 to the picture and 360 to the tables. `shared_` keeps a later show, such as after
    // minimizing, from undoing the user's division.
    void showEvent(QShowEvent* event) override {
        QSplitter::showEvent(event);
        if (shared_) return;
        shared_ = true;
        const int picture = height() * PICTURE_SHARE / 100;
        setSizes({picture, height() - picture});
    }

    // Shares a change of height one to two. From 440 and 360, 90 more pixels give 440 + 30 = 470
    // to the picture and the remaining 420 to the tables.
    void resizeEvent(QResizeEvent* event) override {
        // Has to be read before the base class runs, as that spreads the new height over the parts
        // in its own way.
        const QList<int> before = sizes();
        QSplitter::resizeEvent(event);
        const int change = event->size().height() - event->oldSize().height();
        // Nothing to share out before the first division, without a valid earlier height, or while
        // there are not two parts.
        if (!shared_ || event->oldSize().height() <= 0 || before.size() != 2) return;
        const int picture = std::max(0, before[0] + change / 3);
        // The tables get the remainder rather than their own two thirds, so the rounding of
        // `change / 3` loses no pixel.
        setSizes({picture, std::max(0, before[0] + before[1] + change - picture)});
    }

private:
    bool shared_ = false;
};

// A read-only table with `rows` empty rows, which the caller fills with `fill_row`. It has no
// parent yet; the layout it is added to takes it over.
QTableWidget* plain_table(const char* name, int rows, const QStringList& headers) {
    auto* table = new QTableWidget(rows, int(headers.size()));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A row at a time, with the arrow keys; Tab goes on to the next control.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setTabKeyNavigation(false);
    // Follows the font, so larger text still fits. Set before the minimum height is worked out,
    // which reads this value.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + ROW_PADDING);
    // As tall as its rows where there is room, down to a few rows where
    // there is not; the picture takes the rest.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Header, rows and the frame above and below. Eight rows reserve room for MIN_ROWS_SHOWN of
    // them, a single row only for itself; the table scrolls for the others.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            std::min(rows, MIN_ROWS_SHOWN) * table->verticalHeader()->defaultSectionSize() +
                            2 * table->frameWidth());
    return table;
}

// Puts one text into each column, the first left-aligned and the others to the right, so that
// figures line up. The table owns the items. With a `colour` there must be at least one cell,
// since the first one is painted.
void fill_row(QTableWidget* table, int row, const QStringList& cells, const std::string& colour) {
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
    // Band colours are made to be read on black, as the pictures draw them.
    if (colour.empty()) return;
    table->item(row, 0)->setForeground(band_colour_on_black(colour));
    table->item(row, 0)->setBackground(QColor(Qt::black));
}

// One row per steady tone. Band and cents are optional on their own, so each is tested by itself;
// `share` is a fraction, and 0.25 reads "25%".
QTableWidget* tone_table(const RecordingAnalysis& analysis) {
    auto* table = plain_table("tone_table", int(analysis.tones.size()),
                              {"Steady tone (Hz)", "Band", "Cents", "Share", "From", "To", "Above (dB)"});
    int row = 0;
    for (const SteadyTone& tone : analysis.tones) {
        // The tone's band is an index into the table of bands; null stands for a tone outside
        // them.
        const FrequencyBand* band = tone.band ? &CHAKRA_FREQUENCY_BANDS[size_t(*tone.band)] : nullptr;
        fill_row(table, row++,
                 {
                     QString::fromStdString(format_fixed(tone.freq_hz, 2)),
                     band ? QString::fromStdString(band->label) : NONE,
                     tone.cents ? QString::fromStdString(cents_text(*tone.cents)) : NONE,
                     QString::fromStdString(format_fixed(100 * tone.share, 0)) + "%",
                     QString::fromStdString(clock_text(analysis.frame_time_s(tone.first_frame))),
                     QString::fromStdString(clock_text(analysis.frame_time_s(tone.last_frame))),
                     QString::fromStdString(format_fixed(tone.prominence_db, 1)),
                 },
                 {});
    }
    // Measures the cells' texts, so it has to come after the rows are filled.
    table->resizeColumnsToContents();
    return table;
}

// Like the tone table, but a note carries its cents inside its band, so one test covers both
// cells, and its times are already in seconds.
QTableWidget* note_table(const RecordingAnalysis& analysis) {
    auto* table = plain_table("note_table", int(analysis.notes.size()),
                              {"Held note (Hz)", "Note", "Band", "Cents", "Vibrato", "From", "To"});
    int row = 0;
    for (const HeldNote& note : analysis.notes) {
        const FrequencyBand* band = note.band ? &CHAKRA_FREQUENCY_BANDS[size_t(note.band->band)] : nullptr;
        fill_row(table, row++,
                 {
                     QString::fromStdString(format_fixed(note.freq_hz, 2)),
                     QString::fromStdString(note_text(note.freq_hz)),
                     band ? QString::fromStdString(band->label) : NONE,
                     band ? QString::fromStdString(cents_text(note.band->cents)) : NONE,
                     QString::fromStdString(vibrato_text(note)),
                     QString::fromStdString(clock_text(note.start_s)),
                     QString::fromStdString(clock_text(note.end_s)),
                 },
                 {});
    }
    table->resizeColumnsToContents();
    return table;
}

// One row per detected band, its name in the band's colour. The figures of the peak can be missing
// one by one.
QTableWidget* band_table(const RecordingAnalysis& analysis) {
    auto* table =
        plain_table("band_table", int(analysis.bands.size()),
                    {"Band", "Detections", "Frames", "From", "To", "Peak (Hz)", "Cents", "Above (dB)", "Verdict"});
    int row = 0;
    for (const BandSummary& band : analysis.bands) {
        const FrequencyBand& info = CHAKRA_FREQUENCY_BANDS[size_t(band.band)];
        const QStringList cells = {
            QString::fromStdString(info.label),
            QString::number(band.detections),
            QString::number(band.frames),
            QString::fromStdString(clock_text(analysis.frame_time_s(band.first_frame))),
            QString::fromStdString(clock_text(analysis.frame_time_s(band.last_frame))),
            band.peak_hz ? QString::fromStdString(format_fixed(*band.peak_hz, 2)) : NONE,
            band.cents ? QString::fromStdString(cents_text(*band.cents)) : NONE,
            band.prominence_db ? QString::fromStdString(format_fixed(*band.prominence_db, 1)) : NONE,
            verdict_word(band.verdict),
        };
        fill_row(table, row, cells, info.color);
        // The last column holds the verdict's word, and its tooltip the full sentence. The item
        // exists only once `fill_row` has made it, which is why `row` is counted up afterwards.
        table->item(row, cells.size() - 1)->setToolTip(QString::fromStdString(verdict_text(band)));
        ++row;
    }
    table->resizeColumnsToContents();
    return table;
}

// Asks for a path, makes the content and writes it. `content` gets the chosen path because a
// report's format depends on it.
void save_as(QWidget* window, const QString& caption, const QString& filter, const QString& suggested,
             const std::function<std::string(const std::string&)>& content) {
    const QString path = choose_save_path(window, FileKind::Report, caption, suggested, filter);
    // An empty path means that nothing was chosen, and nothing is made or written.
    if (path.isEmpty()) return;
    try {
        // The content is made inside the try as well, so a failure in making it gives the same
        // notice as one in writing.
        write_file_atomically(path.toStdString(), content(path.toStdString()));
    } catch (const std::exception& error) {
        show_notice(window, "save_failed", "Orvelune", "The file could not be saved.", error.what());
        return;
    }
    tell_saved(window, path);
}

}  // namespace

// The search for open reports runs before the new window exists, so it can't find itself. The new
// window is complete before the earlier one is closed.
QWidget* open_recording_report(QWidget* root, std::shared_ptr<const RecordingAnalysis> analysis) {
    const QString name = QFileInfo(QString::fromStdString(analysis->file)).fileName();
    // One window per recording: analyzing it again replaces its report in place.
    const QString file = QString::fromStdString(analysis->file);
    QWidget* earlier = nullptr;
    int open_reports = 0;
    for (QWidget* other : root->findChildren<QWidget*>("recording_report", Qt::FindDirectChildrenOnly)) {
        // Hidden windows are passed over: a closed one is deleted only later by the event loop and
        // may still be among the children. Visible reports of other files are counted for the
        // cascade.
        if (other->property("recording_file").toString() == file && other->isVisible()) {
            earlier = other;
        } else if (other->isVisible()) {
            ++open_reports;
        }
    }
    auto* window = new QWidget(root, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("recording_report");
    // What the search above compares when the next report opens.
    window->setProperty("recording_file", file);
    close_with_keyboard(window);
    window->setWindowTitle("Recording: " + name);
    auto* layout = new QVBoxLayout(window);

    // The label shows rich text, so the file's name and format are escaped; a name such as
    // "a<b>.wav" would otherwise be read as markup.
    auto* title =
        new QLabel(QString("<b>%1</b> \u00B7 %2 \u00B7 %3, %4 Hz, %5 %6")
                       .arg(name.toHtmlEscaped(), QString::fromStdString(clock_text(analysis->info.duration_s)),
                            QString::fromStdString(analysis->info.format).toHtmlEscaped())
                       .arg(analysis->info.sample_rate)
                       .arg(analysis->info.channels)
                       .arg(analysis->info.channels == 1 ? "channel" : "channels"));
    title->setObjectName("recording_title");
    layout->addWidget(title);
    if (!analysis->info.warning.empty()) {
        auto* warning = new QLabel(QString::fromStdString("\u26A0 " + analysis->info.warning));
        warning->setObjectName("recording_warning");
        warning->setStyleSheet("color: orange;");
        layout->addWidget(warning);
    }

    auto* splitter = new ReportSplitter;
    // Needs an analysis made with its spectrogram, as `analyze_file` asks for; drawing throws
    // without one. The image is drawn once and shared by the view and the save button.
    const QImage timeline = draw_recording_timeline(*analysis);
    splitter->addWidget(new TimelineView(timeline));
    auto* details = new QWidget;
    auto* tables = new QVBoxLayout(details);
    tables->setContentsMargins(0, 0, 0, 0);
    // Missing tones and bands are said in words, while missing notes simply leave their table out.
    if (analysis->tones.empty()) {
        tables->addWidget(new QLabel("No steady tone."));
    } else {
        tables->addWidget(tone_table(*analysis));
    }
    if (!analysis->notes.empty()) tables->addWidget(note_table(*analysis));
    if (analysis->bands.empty()) {
        tables->addWidget(new QLabel("No band was detected."));
    } else {
        tables->addWidget(band_table(*analysis));
    }
    auto* tuning = new QLabel;
    tuning->setObjectName("tuning_text");
    tuning->setWordWrap(true);
    // The review's one-bin 432/440 Hz share shows with the review.
    tuning->setText(QString::fromStdString("Concert pitch: " + concert_pitch_text(*analysis)));
    tables->addWidget(tuning);
    splitter->addWidget(details);
    // The only part with a stretch, so extra height goes to the splitter and not to the title or
    // the buttons.
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    auto* review = new QPushButton("Show review");
    review->setObjectName("show_review");
    auto* report = new QPushButton("Save report\u2026");
    report->setObjectName("save_report");
    auto* save_picture = new QPushButton("Save picture\u2026");
    save_picture->setObjectName("save_picture");
    auto* close = new QPushButton("Close");
    for (QPushButton* button : {review, report, save_picture}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Cuts only the last extension: "take.1.wav" suggests "take.1 report.txt".
    const QString stem = QFileInfo(name).completeBaseName();
    // The review is composed on each click, not with the window. With `window` as the context, the
    // connection ends with it and lets go of its share of the analysis.
    QObject::connect(review, &QPushButton::clicked, window, guarded([root, analysis] {
                         const Review composed = recording_review(*analysis);
                         build_review_window(root, composed.display_text, composed.review_text);
                     }));
    QObject::connect(
        report, &QPushButton::clicked, window, guarded([window, analysis, stem] {
            save_as(window, "Save report", "Text (*.txt);;CSV (*.csv);;JSON (*.json)", stem + " report.txt",
                    [analysis](const std::string& path) { return report_file_text(format_for_file(path), *analysis); });
        }));
    // Saves the timeline at the size it was drawn, whatever size the view shows.
    QObject::connect(save_picture, &QPushButton::clicked, window, guarded([window, timeline, stem] {
                         save_as(window, "Save picture", "PNG images (*.png)", stem + " timeline.png",
                                 [timeline](const std::string&) { return png_bytes(timeline); });
                     }));
    // Closing also deletes the window, through the attribute set at its creation.
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    window->resize(PICTURE_WIDTH + 40, 900);
    // A replacement takes over the place of the report it follows; the position is read before
    // that one closes. Otherwise the number of open reports sets the step of the cascade.
    if (earlier) {
        window->move(earlier->pos());
        earlier->close();
    } else {
        cascade_from(root, window, open_reports);
    }
    show_inside_screen(window);
    return window;
}

}  // namespace orvelune
