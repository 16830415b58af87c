// The program on whatever screen the platform gives it: accept the
// disclaimer, optionally fill the screen's available area as a maximised
// window would, and print where things landed, one "name x y width height"
// line each, in the window's own coordinates or as stated.
//   window_fit_probe [--maximized]
#include <QApplication>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "audio_visualizer_app.h"
#include "figure.h"
#include "program.h"
#include "text_box.h"
#include "widget_families.h"
#include "window_chrome.h"

namespace {

using namespace orvelune;

void print(const std::string& name, const QRect& rect) {
    std::cout << name << " " << rect.x() << " " << rect.y() << " " << rect.width() << " " << rect.height() << "\n";
}

// `widget`'s rectangle in the coordinates of `ancestor`.
QRect rect_in(const QWidget* widget, const QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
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
    const bool maximized = argc > 1 && std::string(argv[1]) == "--maximized";
    const int status = run_program(argc, argv, [maximized](const ProgramWindows& windows) {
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
            QApplication::quit();
        });
        settle->start(100);
    });
    end_program(status);
}
