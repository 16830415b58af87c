// The program on whatever screen the platform gives it: accept the
// disclaimer, optionally fill the screen's available area as a maximised
// window would, and print where things landed, one "name x y width height"
// line each, in the window's own coordinates or as stated. With --windows it
// then opens the other windows (review, setup, band history, two reports of
// a short recording it writes) and prints each one's frame on the screen and
// how many of its buttons lie outside the available area.
// --linger keeps them on the screen for five seconds, for a screenshot.
//   window_fit_probe [--maximized] [--windows] [--linger]
#include <sndfile.h>

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/live/main.h"
#include "app/live/program.h"
#include "app/live/setup.h"
#include "app/recordings/library_window.h"
#include "app/recordings/recording_report_window.h"
#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "app/widgets/widget_families.h"
#include "app/windows/band_history_window.h"
#include "app/windows/window_chrome.h"
#include "core/recording/recording_analysis.h"

namespace {

using namespace orvelune;

void print(const std::string& name, const QRect& rect) {
    std::cout << name << " " << rect.x() << " " << rect.y() << " " << rect.width() << " " << rect.height() << "\n";
}

// `widget`'s rectangle in the coordinates of `ancestor`.
QRect rect_in(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// A window's frame on the screen, and its shown buttons that are not
// wholly inside the available area.
void report_window(const std::string& name, QWidget* window) {
    const QRect available = window->screen()->availableGeometry();
    print("window_" + name, window->frameGeometry());
    print("client_" + name, window->geometry());
    int outside = 0;
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(window)) continue;
        if (!available.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) ++outside;
    }
    std::cout << "buttons_outside_" << name << " " << outside << "\n";
}

// Opens them, then reports them once the window manager has framed them.
void open_other_windows(AudioVisualizerApp& app, const std::function<void()>& then) {
    QWidget* root = app.root;
    std::vector<std::pair<std::string, QPointer<QWidget>>> opened;
    opened.emplace_back("review", app.show_review());
    opened.emplace_back("setup", show_setup(root));
    app.show_band_history();
    opened.emplace_back("band_history", app.band_history.data());
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<short> tone(44100 * 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = short(3000 * std::sin(2 * M_PI * 528 * double(i) / 44100));
    std::vector<LibraryRow> rows;
    for (const char* name : {"bowl.wav", "bell.wav"}) {
        SNDFILE* file = sf_open(name, SFM_WRITE, &info);
        sf_write_short(file, tone.data(), sf_count_t(tone.size()));
        sf_close(file);
        AnalysisOptions options;
        options.spectrogram = true;
        auto analysis = std::make_shared<const RecordingAnalysis>(analyze_recording(name, options));
        opened.emplace_back(std::string("report_") + name, open_recording_report(root, analysis));
        rows.push_back(library_row(*analysis));
    }
    // A name far longer than the screen is wide gives way to the error.
    rows.push_back(library_error_row(std::string(40, 'x') + "/" + std::string(300, 'n') + ".m4a", "no audio stream"));
    QWidget* library = open_library_window(root, ".", rows, [](const std::string&) {});
    opened.emplace_back("library", library);
    QTimer::singleShot(1000, root, [opened, then, library = QPointer<QWidget>(library)] {
        for (const auto& [name, window] : opened) {
            if (window) report_window(name, window);
        }
        if (library) {
            const auto* table = library->findChild<QTableView*>("library_table");
            const int error_at = table->horizontalHeader()->sectionViewportPosition(5);
            std::cout << "library_error_column_in_view "
                      << (error_at >= 0 && error_at + 40 <= table->viewport()->width() ? 1 : 0) << "\n";
        }
        then();
    });
}

void report(const ProgramWindows& windows) {
    const AudioVisualizerApp& app = *windows.app;
    const QScrollArea* scroller = app.chrome.scroller;
    const QWidget* page = scroller->widget();
    print("available", windows.root->screen()->availableGeometry());
    print("window", windows.root->frameGeometry());
    print("client", windows.root->geometry());
    print("page", QRect(QPoint(0, 0), page->size()));
    auto* grid = qobject_cast<QGridLayout*>(app.frame->layout());
    int outside = 0;
    for (int index = 0; index < grid->count(); ++index) {
        const QWidget* widget = grid->itemAt(index)->widget();
        if (widget && !QRect(QPoint(0, 0), page->size()).contains(rect_in(widget, page))) ++outside;
    }
    std::cout << "grid_widgets " << grid->count() << "\n";
    std::cout << "grid_widgets_outside_page " << outside << "\n";
    const QWidget* viewport = scroller->viewport();
    print("viewport", QRect(QPoint(0, 0), viewport->size()));
    print("figure", rect_in(app.fig, viewport));
    print("counter_box", rect_in(app.frame->findChild<QWidget*>("counter_box"), viewport));
    print("alert_panel", rect_in(app.alert_text, viewport));
    std::cout << "alert_line_height " << app.alert_text->fontMetrics().lineSpacing() << "\n";
    std::cout << "figure_pixel_ratio " << app.fig->bufferDevicePixelRatio() << "\n";
    std::cout << "screen_pixel_ratio " << windows.root->devicePixelRatioF() << std::endl;
}

}  // namespace

int main(int argc, char* argv[]) {
    bool maximized = false;
    bool other_windows = false;
    bool linger = false;
    for (int index = 1; index < argc; ++index) {
        linger = linger || std::string(argv[index]) == "--linger";
        maximized = maximized || std::string(argv[index]) == "--maximized";
        other_windows = other_windows || std::string(argv[index]) == "--windows";
    }
    const int status = run_program(argc, argv, [maximized, other_windows, linger](const ProgramWindows& windows) {
        for (QPushButton* button : windows.disclaimer->findChildren<QPushButton*>()) {
            if (button->text() == "Accept") button->click();
        }
        if (maximized) {
            windows.root->setGeometry(windows.root->screen()->availableGeometry());
            fit_to_available_area(windows.root);
        }
        // Report once the layout has settled: the page's geometry and the
        // figure's height unchanged over several event-loop turns.
        auto* settle = new QTimer(windows.root);
        auto last = std::make_shared<std::pair<QRect, int>>();
        auto steady_turns = std::make_shared<int>(0);
        QObject::connect(settle, &QTimer::timeout, windows.root, [=] {
            const std::pair<QRect, int> now{windows.app->chrome.scroller->widget()->geometry(),
                                            windows.app->fig->height()};
            *steady_turns = now == *last ? *steady_turns + 1 : 0;
            *last = now;
            if (*steady_turns < 5) return;
            settle->stop();
            report(windows);
            const auto quit = [linger, root = windows.root] {
                std::cout.flush();
                QTimer::singleShot(linger ? 5000 : 0, root, [] { QApplication::quit(); });
            };
            if (other_windows)
                open_other_windows(*windows.app, quit);
            else
                quit();
        });
        settle->start(100);
    });
    end_program(status);
}
