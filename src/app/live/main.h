#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/frame_capture.h"
#include "app/live/audio_stream.h"
#include "app/live/widget_registry.h"
#include "app/windows/live_exports.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/live/live_session.h"
#include "core/live/live_tones.h"
#include "core/live/recent_sound.h"
#include "core/review/energy_balance.h"
#include "core/review/hit_summary.h"
#include "core/review/tuning.h"

class QWidget;
class QLabel;
class QPushButton;
class QCPAxisRect;
class QCPGraph;

namespace orvelune {

// The spectrum shows 0 Hz to this while the user holds no zoom.
inline constexpr double SPECTRUM_MAX_HZ = 1000.0;

class Figure;
class LiveStatus;
class LiveReadouts;
class SpectrumViews;
class InputMenu;
class RecordingAnalyzer;
class BandHistoryWindow;
class TunerWindow;
class SpectrumZoom;
class TextBox;
class ThemedFrame;

// The application: all live-analysis state, the main window and the commands
// of its buttons. One instance lives as long as the program.
class AudioVisualizerApp {
public:
    explicit AudioVisualizerApp(QWidget* root);
    AudioVisualizerApp(const AudioVisualizerApp&) = delete;
    AudioVisualizerApp& operator=(const AudioVisualizerApp&) = delete;

    void play_tone(double freq = 528.0, double duration = 2.0, double volume = 0.5, int sample_rate = SAMPLE_RATE);
    void frequency_generators();
    void start_frequency_generators_thread();
    void log_message(const std::string& message);
    BalanceReport analyze_chakra_energy_balance(const std::vector<DetectedPeak>& peaks, bool debug = true);
    HitSummary generate_review();
    std::string build_paragraph_summary(const OrderedMap<double>& chakra_energies);
    // Composes the review from what the last frame left, logs its summary and
    // opens a review window; returns that window.
    QWidget* show_review();
    void alert_chakra_flags(const std::vector<std::string>& flags);
    TuningInfo detect_tuning(const std::vector<double>& frequencies, const std::vector<double>& amplitudes);

    void start_visualization();
    // The Input menu's commands: use another microphone (reopening the stream
    // when one is open), or list the devices anew.
    void choose_input_device(int index);
    // Listens to what `output` plays from the next Start on, at once while listening.
    void choose_sound_output(const SoundOutput& output);
    // The output listened to was removed: says so, stops as Stop does and goes
    // back to the default microphone.
    void source_gone(const std::string& message);
    // Opens the stream again on the chosen input while one is open.
    void reopen_if_listening();
    void refresh_input_devices();

    void stop_visualization();
    void increase_filter_strength();
    void decrease_filter_strength();
    void calibrate_silence();
    void collect_frame(int i);
    void clear_all();
    void update_all_widgets(QWidget* parent = nullptr);

    // One frame step: asks for a frame; frame_read() gets it (or what the
    // read threw), process_frame()es it and schedules the next step.
    void animate();
    void frame_read(std::vector<int16_t> frame, std::exception_ptr error);
    // Everything a frame step does with a frame once it has been read.
    void process_frame(const std::vector<int16_t>& frame);

    // Style constants.
    QFont DEFAULT_FONT;
    QFont DEFAULT_BUTTON_FONT;
    int DEFAULT_BUTTON_CORNER_RADIUS = 0;
    int DEFAULT_BUTTON_WIDTH = 0;
    int DEFAULT_BUTTON_HEIGHT = 0;
    QFont DEFAULT_LABEL_FONT;
    QString DEFAULT_BUTTON_COLOR;
    QString DEFAULT_BUTTON_HOVER_COLOR;

    QWidget* root;
    AudioStream audio;
    // Frames from `audio`, read off the window's thread; gone before it.
    std::unique_ptr<FrameCapture> capture;
    std::vector<int16_t> data_buffer;
    int sample_rate;
    bool is_running = false;
    int filter_strength_multiplier = STARTING_FILTER_STRENGTH;
    bool calibrated = false;
    std::optional<std::vector<double>> baseline_fft;
    bool calibration_in_progress = false;
    double baseline_energy = 0.0;
    std::optional<std::vector<double>> latest_fft_freqs;
    std::optional<std::vector<double>> latest_fft_mags;
    std::optional<std::vector<DetectedPeak>> latest_peaks;

    ThemedFrame* frame = nullptr;
    Figure* fig = nullptr;
    QCPAxisRect* ax_waveform = nullptr;
    QCPAxisRect* ax_spectrum = nullptr;
    QCPGraph* line_waveform = nullptr;
    WidgetRegistry widgets;
    QWidget* canvas = nullptr;
    std::shared_ptr<BoolValue> alert_var;
    TextBox* alert_text = nullptr;
    TextBox* log_text = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* calibrate_button = nullptr;
    std::shared_ptr<IntValue> filter_strength_var;
    FrequencyCounts frequency_counts;
    CounterVars counter_vars;
    std::vector<int> test_freqs;

    // Around the grid, outside it: menus, scrolling and the status bar.
    WindowChrome chrome{};
    LiveStatus* live_status = nullptr;
    // Recordings analyzed beside the live loop: File > Analyze recording, or dropped on the window.
    RecordingAnalyzer* recordings = nullptr;
    InputMenu* input_menu = nullptr;
    // View > Band history: from the first Start on, recording whether it is
    // shown or not.
    QPointer<BandHistoryWindow> band_history;
    QPointer<TunerWindow> tuner;
    // The live loop's work on each frame beside the window: transform,
    // tones, detection.
    LiveSession session;
    // The last two minutes the live loop read, since Start.
    RecentSound& recent_sound = session.recent_sound;
    // The File menu's save commands.
    LiveExports exports{*this};
    // The steady tones and the concert pitch of what the live loop reads,
    // since Start; the readouts show them.
    LiveTones& live_tones = session.tones;
    LiveReadouts* readouts = nullptr;
    // View > Spectrum: how the spectrum is drawn.
    SpectrumViews* spectrum_views = nullptr;
    // The last processed frame as read.
    const std::vector<int16_t>& latest_samples() const { return session.latest_samples(); }
    void show_band_history();
    void show_tuner();
    // The tuner, where it is shown, shows what the readouts show.
    void show_tuner_now();
    // Input > Audio file: frames from a recording instead of the microphone.
    void use_audio_file(const std::string& path);

private:
    void build_control_bar();
    // Opens the capture stream on the chosen input once the frame on its way
    // is taken; a failure is shown over the window and thrown on.
    void open_stream_or_say_why();
    void fit_figure_layout();
    // What the window does with a frame's detections: alerts, markers,
    // counts, balance flags.
    void detect_in_frame(const LiveSession::Frame& frame);
    void save_alert_line(const DetectedPeak& peak);
    void show_spectrum_readout(const QPoint& position);

    std::vector<double> waveform_x_;
    SpectrumZoom* spectrum_zoom_ = nullptr;
    std::vector<std::vector<double>> calibration_spectra_;
    // The alert log file failed on its last line; the next failure is not
    // news to the user.
    bool alert_file_failing_ = false;
    int tone_sequences_ = 0;
};

}  // namespace orvelune
