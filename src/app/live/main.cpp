/*
 * Builds the main window and carries out much of what its buttons, menus and shortcuts ask for.
 * The constructor makes the figure, has the panel layer built around it, takes the widgets it
 * needs from the returned registry, and then adds the control bar, the status readouts and the
 * menus. Buttons and menu items for the same action end in the same method, so state such as the
 * running flag changes in one place. Changes of input go to `audio` first, and a stream is
 * reopened only if the app is already listening.
 */
#include "app/live/main.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>

#include "app/audio/file_input.h"
#include "app/live/frequency_detector_tools/frequency_generators.h"
#include "app/live/gui.h"
#include "app/live/logger.h"
#include "app/recordings/recording_analyzer.h"
#include "app/widgets/counter_box.h"
#include "app/widgets/event_guard.h"
#include "app/widgets/figure.h"
#include "app/widgets/grid_placement.h"
#include "app/widgets/restyle.h"
#include "app/widgets/spectrum_zoom.h"
#include "app/widgets/text_box.h"
#include "app/widgets/widget_families.h"
#include "app/windows/band_history_window.h"
#include "app/windows/file_dialogs.h"
#include "app/windows/file_menu.h"
#include "app/windows/help_menu.h"
#include "app/windows/input_menu.h"
#include "app/windows/live_readouts.h"
#include "app/windows/live_status.h"
#include "app/windows/notices.h"
#include "app/windows/spectrum_views.h"
#include "app/windows/tuner_window.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"
#include "core/live/status_texts.h"
#include "core/report/recording_report.h"
#include "core/tones/pitch.h"

namespace orvelune {

namespace {

constexpr double FIGURE_WIDTH_INCHES = 12.0;
constexpr double FIGURE_HEIGHT_INCHES = 5.0;
constexpr double FIGURE_LAYOUT_MARGIN = 3.0;  // in multiples of the figure's font size
constexpr double FIGURE_FONT_POINTS = 10.0;
constexpr int FRAME_MARGIN = 20;
const QColor DEFAULT_LINE_COLOR("#1F77B4");

// Inches times dots per inch, cut to whole pixels: at 96 dpi the figure is 1152 by 480. A widget
// without a screen is sized as if at 96.
QSize figure_size(const QWidget* root) {
    const QScreen* screen = root->screen();
    const double dpi_x = screen ? screen->logicalDotsPerInchX() : 96.0;
    const double dpi_y = screen ? screen->logicalDotsPerInchY() : 96.0;
    return QSize(static_cast<int>(FIGURE_WIDTH_INCHES * dpi_x), static_cast<int>(FIGURE_HEIGHT_INCHES * dpi_y));
}

// A point is 1/72 inch, so three times a 10-point font at 96 dpi gives 3 * 10 * 96 / 72 = 40
// pixels.
int figure_layout_margin(const QWidget* root) {
    const QScreen* screen = root->screen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return static_cast<int>(FIGURE_LAYOUT_MARGIN * FIGURE_FONT_POINTS * dpi / 72.0);
}

// The title is set before the audio system starts, so any window shown from
// here on reads "Orvelune".
QWidget* titled(QWidget* window, const char* title) {
    window->setWindowTitle(title);
    return window;
}

}  // namespace

// The callbacks made here capture `this`, so the app must outlive the widgets that hold them. The
// order of steps matters: the figure has to exist before build_gui() receives it, and the registry
// has to be filled before the members are read from it.
AudioVisualizerApp::AudioVisualizerApp(QWidget* root_window)
    : DEFAULT_FONT("Helvetica", 12),
      DEFAULT_BUTTON_FONT("Helvetica", 14, QFont::Bold),
      DEFAULT_BUTTON_CORNER_RADIUS(12),
      DEFAULT_BUTTON_WIDTH(140),
      DEFAULT_BUTTON_HEIGHT(40),
      DEFAULT_LABEL_FONT("Helvetica", 13),
      DEFAULT_BUTTON_COLOR("teal"),
      DEFAULT_BUTTON_HOVER_COLOR("blue"),
      root(titled(root_window, "Orvelune")),
      data_buffer(FRAME_SIZE, 0),
      sample_rate(SAMPLE_RATE) {
    frame = new ThemedFrame(root);
    chrome = build_window_chrome(root, frame, FRAME_MARGIN);

    auto* grid = new QGridLayout(frame);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    fig = new Figure(figure_size(root), figure_layout_margin(root), 2);
    ax_waveform = fig->axes(0);
    ax_spectrum = fig->axes(1);
    line_waveform = add_line(ax_waveform, QPen(DEFAULT_LINE_COLOR, 2));
    // No pointer is kept to this line: process_frame() clears the spectrum axes and draws them
    // afresh, while the waveform line is refilled in place.
    add_line(ax_spectrum, QPen(DEFAULT_LINE_COLOR, 2));
    fit_figure_layout();
    spectrum_zoom_ = new SpectrumZoom(ax_spectrum, QCPRange(0, SPECTRUM_MAX_HZ));

    widgets = build_gui(
        frame, fig, [this] { start_visualization(); }, [this] { stop_visualization(); },
        [this] { calibrate_silence(); });

    canvas = registry_get<QWidget*>(widgets, "canvas");
    alert_var = registry_get<std::shared_ptr<BoolValue>>(widgets, "alert_var");
    alert_text = registry_widget<TextBox>(widgets, "alert_text");
    log_text = registry_widget<TextBox>(widgets, "log_text");
    status_label = registry_widget<QLabel>(widgets, "status_label");
    calibrate_button = registry_widget<QPushButton>(widgets, "calibrate_button");
    filter_strength_var = registry_get<std::shared_ptr<IntValue>>(widgets, "filter_strength_var");
    frequency_counts = registry_get<FrequencyCounts>(widgets, "frequency_counts");
    counter_vars = registry_get<CounterVars>(widgets, "counter_vars");

    // The filter box's arrows act like the control bar's filter buttons.
    QPushButton* filter_up = registry_widget<QPushButton>(widgets, "increase_btn");
    // Both arrows are fetched before build_control_bar(), which registers its own buttons under
    // the same two keys; later lookups of these keys give the control bar's.
    QPushButton* filter_down = registry_widget<QPushButton>(widgets, "decrease_btn");
    QObject::connect(filter_up, &QPushButton::clicked, root, guarded([this] { increase_filter_strength(); }));
    QObject::connect(filter_down, &QPushButton::clicked, root, guarded([this] { decrease_filter_strength(); }));

    build_control_bar();
    // Tab goes along the rows as they are seen: the control bar's rows, the
    // filter box's arrows beside its first row, then the two text boxes.
    const std::vector<QWidget*> tab_order = {registry_widget<QWidget>(widgets, "start_btn"),
                                             registry_widget<QWidget>(widgets, "calibrate_button"),
                                             registry_widget<QWidget>(widgets, "increase_btn"),
                                             registry_widget<QWidget>(widgets, "decrease_btn"),
                                             filter_up,
                                             filter_down,
                                             registry_widget<QWidget>(widgets, "clear_btn"),
                                             registry_widget<QWidget>(widgets, "stop_btn"),
                                             registry_widget<QWidget>(widgets, "frequency_generators"),
                                             root->findChild<QCheckBox*>(),
                                             registry_widget<QWidget>(widgets, "review_btn"),
                                             log_text,
                                             alert_text};
    // Each call puts one widget right after its predecessor, so the thirteen widgets take twelve
    // calls, made from front to back to form one chain.
    for (size_t index = 1; index < tab_order.size(); ++index) {
        QWidget::setTabOrder(tab_order[index - 1], tab_order[index]);
    }

    fig->setParent(frame);
    // Without tracking, Qt sends mouse moves only while a button is held, and the hover readout
    // would stay silent.
    fig->setMouseTracking(true);
    QObject::connect(fig, &QCustomPlot::mouseMove, root,
                     [this](QMouseEvent* event) { show_spectrum_readout(event->position().toPoint()); });
    canvas = fig;
    fig->replot();
    // Row 4, column 0, one row high and three columns wide; the stretch set below gives that row
    // the spare height.
    place(grid, fig, {4, 0, 1, 3}, Stick::All, padding(10, 10));
    give_height_first_to(chrome.scroller, fig, fig->minimumHeight());
    // Where the window is too narrow for the counters on one line each, they
    // wrap rather than push the right-hand column out of sight.
    auto* counters = dynamic_cast<CounterBox*>(frame->findChild<QWidget*>("counter_box"));
    give_width_left_to(chrome.scroller, counters, [counters](int width) { counters->fit_to(width); });

    grid->setRowStretch(4, 1);
    for (int column : {0, 1, 2}) grid->setColumnStretch(column, 1);

    test_freqs = TEST_FREQUENCIES;

    capture = std::make_unique<FrameCapture>(audio, nullptr);
    // The status line gets functions rather than values, so it reads the running flag and the
    // device name as they are when it asks.
    live_status = new LiveStatus(
        chrome.status_bar, [this] { return is_running; }, [this] { return audio.device_name(); });
    readouts = new LiveReadouts(chrome.status_bar);
    // Permanent widgets are not covered by the passing messages of showMessage(), so the readouts
    // stay in view.
    chrome.status_bar->addPermanentWidget(readouts, 2);
    recordings = new RecordingAnalyzer(root, chrome.status_bar);
    accept_dropped_recordings(root, recordings);
    chrome.menu_bar->addMenu(new FileMenu(*this, chrome.menu_bar));
    QMenu* view = chrome.menu_bar->addMenu("&View");
    view->setObjectName("view_menu");
    QAction* history = view->addAction("Band &history");
    history->setObjectName("band_history_action");
    QObject::connect(history, &QAction::triggered, root, guarded([this] { show_band_history(); }));
    QAction* tuner_action = view->addAction("&Tuner");
    tuner_action->setObjectName("tuner_action");
    tuner_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    QObject::connect(tuner_action, &QAction::triggered, root, guarded([this] { show_tuner(); }));
    root->addAction(tuner_action);
    spectrum_views = new SpectrumViews(view, ax_spectrum);
    QMenu* listen = chrome.menu_bar->addMenu("&Listen");
    listen->setObjectName("listen_menu");
    QAction* start = listen->addAction("&Start");
    start->setObjectName("start_action");
    start->setShortcut(Qt::Key_F5);
    QObject::connect(start, &QAction::triggered, root, guarded([this] { start_visualization(); }));
    QAction* stop = listen->addAction("S&top");
    stop->setObjectName("stop_action");
    stop->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    QObject::connect(stop, &QAction::triggered, root, guarded([this] { stop_visualization(); }));
    QAction* calibrate = listen->addAction("&Calibrate in silence");
    calibrate->setObjectName("calibrate_action");
    calibrate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    QObject::connect(calibrate, &QAction::triggered, root, guarded([this] { calibrate_silence(); }));
    listen->addSeparator();
    QAction* review = listen->addAction("Generate &Review");
    review->setObjectName("review_action");
    review->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    QObject::connect(review, &QAction::triggered, root, guarded([this] { show_review(); }));
    // Always enabled, as the buttons are: a shortcut must not depend on when
    // the menu was last opened. The window owns the actions, so that their
    // shortcuts work with the menu closed.
    root->addActions(listen->actions());
    input_menu = new InputMenu(
        audio, [this](int index) { choose_input_device(index); }, [this] { refresh_input_devices(); },
        [this] {
            const QString path = choose_open_path(root, FileKind::Recording, "Audio file", recordings_filter());
            if (!path.isEmpty()) use_audio_file(path.toStdString());
        },
        [this](const SoundOutput& output) { choose_sound_output(output); }, chrome.menu_bar);
    chrome.menu_bar->addMenu(input_menu);
    chrome.menu_bar->addMenu(new HelpMenu(root, chrome.menu_bar));
    live_status->set_playing_text([this]() -> std::optional<std::string> {
        // Looked up on each call, since the input can change between calls; a null pointer means
        // the input is not a file, and no playing text is given.
        const FileInput* file = audio.file_input();
        if (!file) return std::nullopt;
        return playing_status_text(file->name(), file->position_s(), file->length_s());
    });
}

// The window is made once, here or in start_visualization(), whichever runs first, and both then
// use the same one.
void AudioVisualizerApp::show_band_history() {
    if (!band_history) band_history = new BandHistoryWindow(root);
    band_history->show();
    band_history->raise();
}

// show() comes before show_tuner_now(), which does nothing for a hidden window; in the other order
// the tuner would open without the current readings.
void AudioVisualizerApp::show_tuner() {
    if (!tuner) tuner = new TunerWindow(root);
    tuner->show();
    tuner->raise();
    show_tuner_now();
}

void AudioVisualizerApp::show_tuner_now() {
    // A closed tuner is brought up to date when it is shown again.
    if (!tuner || !tuner->isVisible()) return;
    // Handed to concert_pitch() to explain a missing result. The tuner then measures against
    // STANDARD_A4_HZ, and the text is still given the reason.
    NoConcertPitch why = NoConcertPitch::few_partials;
    std::vector<double> notes;
    const std::optional<ConcertPitch> pitch = live_tones.concert_pitch(&why, &notes);
    tuner->show_now(live_tones, pitch ? pitch->a4_hz : STANDARD_A4_HZ, concert_pitch_text(pitch, why, notes));
}

// A file that cannot be read ends in a notice, and the stream is not reopened. While stopped the
// file is only chosen, and the next Start opens the stream; while running the stream is reopened
// here and the loop is not started again.
void AudioVisualizerApp::use_audio_file(const std::string& path) {
    try {
        audio.use_file(path);
    } catch (const std::exception& error) {
        show_notice(root, "audio_file_failed", "Orvelune", "The recording could not be read.",
                    QString::fromStdString(path + ": " + error.what()));
        return;
    }
    if (!is_running) return;
    capture->settle();
    audio.open_stream();
}

// While stopped the choice is only passed to `audio` and waits for the next Start; while listening
// the stream is reopened at once.
void AudioVisualizerApp::choose_input_device(int index) {
    audio.choose_device(index);
    reopen_if_listening();
}

void AudioVisualizerApp::choose_sound_output(const SoundOutput& output) {
    audio.use_output(output);
    reopen_if_listening();
}

// Goes by the stream being open and leaves is_running as it is, so the loop is not started a
// second time. A stream that will not open shows a notice and the error passes to the caller.
void AudioVisualizerApp::reopen_if_listening() {
    if (audio.is_open()) open_stream_or_say_why();
}

// Stops first, so that the lost source is closed before another is chosen. If `audio` gives an
// input device index the app falls back to that device, but listening resumes only with a new
// Start. The message stays in the status bar for 10000 ms, that is 10 seconds.
void AudioVisualizerApp::source_gone(const std::string& message) {
    log_to_gui(log_text, message);
    stop_visualization();
    chrome.status_bar->showMessage(QString::fromStdString(message), 10000);
    if (const std::optional<int> microphone = audio.get_input_device_index()) audio.choose_device(*microphone);
    input_menu->refresh_outputs();
}

// A failure ends here in a notice and is not thrown on to the menu.
void AudioVisualizerApp::refresh_input_devices() {
    try {
        audio.refresh_devices();
    } catch (const std::exception& error) {
        show_notice(root, "refresh_refused", "Orvelune", "The device list could not be read again.",
                    QString::fromStdString(error.what()));
    }
}

// Adds to the grid the constructor made, so it can run only once `frame` has its layout. The
// lambda below takes each button through the same steps: font and corner radius, a guarded click,
// an entry in the registry and a cell.
void AudioVisualizerApp::build_control_bar() {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    const auto add_button = [&](const char* text, const char* key, GridCell cell, QMargins pad,
                                std::function<void()> command) {
        auto* button = new ThemedButton(text, frame);
        button->configure({DEFAULT_BUTTON_FONT, DEFAULT_BUTTON_CORNER_RADIUS, {}, {}, {}, {}});
        QObject::connect(button, &QPushButton::clicked, root, guarded(std::move(command)));
        widgets[key] = static_cast<QWidget*>(button);
        place(grid, button, cell, Stick::None, pad);
        return button;
    };
    const QMargins pad = padding(5, 5);
    add_button("Start Visualization", "start_btn", {0, 0}, pad, [this] { start_visualization(); });
    add_button("Stop Visualization", "stop_btn", {1, 1}, pad, [this] { stop_visualization(); });
    ThemedButton* calibrate =
        add_button("Calibrate in Silence", "calibrate_button", {0, 1}, pad, [this] { calibrate_silence(); });
    // A second pass for this button alone: the font and radius fields are empty here because
    // add_button() has already set them.
    calibrate->configure(
        {{}, {}, DEFAULT_BUTTON_COLOR, DEFAULT_BUTTON_HOVER_COLOR, DEFAULT_BUTTON_WIDTH, DEFAULT_BUTTON_HEIGHT});
    add_button("Clear All", "clear_btn", {1, 0}, pad, [this] { clear_all(); });
    add_button("Increase Filter", "increase_btn", {0, 2}, pad, [this] { increase_filter_strength(); });
    add_button("Decrease Filter", "decrease_btn", {0, 3}, pad, [this] { decrease_filter_strength(); });
    add_button("Test Frequencies", "frequency_generators", {1, 2}, pad,
               [this] { start_frequency_generators_thread(); });
    add_button("Generate Review", "review_btn", {2, 1, 1, 3}, padding(0, 5), [this] { show_review(); });

    auto* status = new ThemedLabel("Status: Ready", frame);
    status->setFont(DEFAULT_LABEL_FONT);
    widgets["status_label"] = static_cast<QWidget*>(status);
    place(grid, status, {3, 0, 1, 3}, Stick::None, padding(0, 5));
}

// log_to_gui() ends the line itself, so the newline added here leaves a blank line after the
// message.
void AudioVisualizerApp::log_message(const std::string& message) {
    log_to_gui(log_text, message + "\n");
}

void AudioVisualizerApp::alert_chakra_flags(const std::vector<std::string>& flags) {
    for (const std::string& flag : flags) log_message(flag);
}

// There is no upper limit. detect_in_frame() multiplies its threshold by this value, so a change
// holds from the next frame on.
void AudioVisualizerApp::increase_filter_strength() {
    filter_strength_multiplier += 1;
    filter_strength_var->set(filter_strength_multiplier);
    log_to_gui(log_text, "Filter strength: " + std::to_string(filter_strength_multiplier));
}

// The floor of 1 keeps the multiplier from bringing the threshold to zero: pressed at 1, the value
// stays 1 and is logged again.
void AudioVisualizerApp::decrease_filter_strength() {
    filter_strength_multiplier = std::max(1, filter_strength_multiplier - 1);
    filter_strength_var->set(filter_strength_multiplier);
    log_to_gui(log_text, "Filter strength: " + std::to_string(filter_strength_multiplier));
}

// Resets the counts together with their texts, as detect_in_frame() goes on from the stored number
// and would otherwise show the old total plus one. The baseline and the `calibrated` flag stay, so
// counting continues without a new calibration.
void AudioVisualizerApp::clear_all() {
    for (const auto& [label, text] : counter_vars) {
        frequency_counts[label] = 0;
        text->set(label + ": 0");
    }
    log_text->clear_text();
    alert_text->clear_text();
}

// Restyles the given part of the window, or everything from root down when parent is null. The
// values must be listed in ThemedStyle's field order.
void AudioVisualizerApp::update_all_widgets(QWidget* parent) {
    const ThemedStyle style{
        DEFAULT_FONT,          DEFAULT_BUTTON_FONT,  DEFAULT_BUTTON_CORNER_RADIUS, DEFAULT_BUTTON_WIDTH,
        DEFAULT_BUTTON_HEIGHT, DEFAULT_BUTTON_COLOR, DEFAULT_BUTTON_HOVER_COLOR};
    restyle_widgets(parent ? parent : root, style);
}

}  // namespace orvelune
