// The live loop: Start, Stop and the frame step with its detection stage.
#include <QApplication>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "app/audio/file_input.h"
#include "app/live/alert_panel.h"
#include "app/live/logger.h"
#include "app/live/main.h"
#include "app/widgets/event_guard.h"
#include "app/widgets/figure.h"
#include "app/widgets/spectrum_zoom.h"
#include "app/widgets/text_box.h"
#include "app/windows/band_history_window.h"
#include "app/windows/live_readouts.h"
#include "app/windows/live_status.h"
#include "app/windows/notices.h"
#include "app/windows/spectrum_views.h"
#include "core/detection/alert_system.h"
#include "core/live/log_lines.h"
#include "core/live/spectrum_readout.h"
#include "core/review/energy_balance.h"
#include "core/signal/bins.h"
#include "core/signal/frame_analysis.h"
#include "core/tones/peak_estimate.h"
#include "core/tones/pitch.h"
#include "core/tones/steady_tones.h"
#include "core/tones/tone_texts.h"
#include "core/util/local_time.h"

namespace orvelune {

namespace {

// Counted from the end of one frame's processing to the request for the next.
constexpr int FRAME_STEP_DELAY_MS = 50;
constexpr double WAVEFORM_LIMIT = 4000.0;
// The summed adjusted spectrum must exceed this before energy balance is judged.
constexpr double ENERGY_FLOOR = 3000.0;
constexpr double MARKER_OPACITY = 0.8;

}  // namespace

// Fits the layout to the widest axis ranges and then puts the current ranges back. Margins fitted
// to narrower labels would be too small once a frame brings longer ones.
void AudioVisualizerApp::fit_figure_layout() {
    const QCPRange waveform_x = ax_waveform->axis(QCPAxis::atBottom)->range();
    const QCPRange waveform_y = ax_waveform->axis(QCPAxis::atLeft)->range();
    const QCPRange spectrum_x = ax_spectrum->axis(QCPAxis::atBottom)->range();
    const QCPRange spectrum_y = ax_spectrum->axis(QCPAxis::atLeft)->range();
    // The widest tick labels a frame can bring.
    set_x_range(ax_waveform, 0, FRAME_SIZE);
    set_y_range(ax_waveform, -WAVEFORM_LIMIT, WAVEFORM_LIMIT);
    set_x_range(ax_spectrum, 0, SPECTRUM_MAX_HZ);
    set_y_range(ax_spectrum, 0, MAGNITUDE_CLIP + SPECTRUM_HEADROOM);
    fig->fit_layout();
    ax_waveform->axis(QCPAxis::atBottom)->setRange(waveform_x);
    ax_waveform->axis(QCPAxis::atLeft)->setRange(waveform_y);
    ax_spectrum->axis(QCPAxis::atBottom)->setRange(spectrum_x);
    ax_spectrum->axis(QCPAxis::atLeft)->setRange(spectrum_y);
}

// Settles any read under way before the stream is replaced. The exception goes on to the caller
// after the message, so start_visualization() stops before it sets is_running.
void AudioVisualizerApp::open_stream_or_say_why() {
    capture->settle();
    try {
        audio.open_stream();
    } catch (const std::exception& error) {
        show_start_failure(root, QString::fromStdString(error.what()));
        throw;
    }
}

void AudioVisualizerApp::start_visualization() {
    open_stream_or_say_why();
    is_running = true;
    recent_sound.clear();
    live_tones.clear();
    readouts->show_now(live_tones);
    show_tuner_now();
    // Recorded whether or not its window is open, so that opening it shows
    // the past minutes.
    if (!band_history) band_history = new BandHistoryWindow(root);
    band_history->listening_started();
    live_status->loop_started();
    // Needs is_running already true, since animate() returns at once otherwise.
    animate();
    log_to_gui(log_text, "\u25B6\uFE0F Visualization started");
}

void AudioVisualizerApp::stop_visualization() {
    // A frame on its way is taken and stepped through, as if Stop had been
    // pressed just after it.
    capture->settle();
    // Cleared only after settle(), because frame_read() discards whatever arrives once the flag is
    // false. Clearing it before close() makes a read that the closing cuts short end silently
    // instead of being logged as an error.
    is_running = false;
    audio.close();
    // Null until the first Start has created the window.
    if (band_history) band_history->listening_stopped();
    // What was heard last stays in sight, marked as past, until Start.
    live_tones.stop("at " + local_time_text("%H:%M:%S") + ", before Stop");
    readouts->show_now(live_tones);
    show_tuner_now();
    live_status->refresh();
    log_to_gui(log_text, "\u23F9 Visualization stopped");
}

// Requests a single frame. The loop is the cycle animate(), frame_read(), timer, animate(), and it
// ends when is_running is found false or no timer is set.
void AudioVisualizerApp::animate() {
    if (!is_running) return;
    capture->request(
        [this](std::vector<int16_t> frame, std::exception_ptr error) { frame_read(std::move(frame), error); });
}

// Takes the outcome of one request. The end of a recording stops the visualization, a vanished
// output goes to source_gone(), and other read errors are logged; none of these schedules another
// frame from here.
void AudioVisualizerApp::frame_read(std::vector<int16_t> frame, std::exception_ptr error) {
    // A read that Stop's closing of the stream cut short: Stop has said all.
    if (!is_running) return;
    // Encloses only the rethrow, so an exception from processing the frame is not reported as a
    // read error.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const RecordingEnded& end) {
        log_to_gui(log_text, end.what());
        live_tones.stop("at " + local_time_text("%H:%M:%S") + ", the end of the file");
        stop_visualization();
        return;
    } catch (const SourceGone& gone) {
        source_gone(gone.what());
        return;
    } catch (const std::exception& error) {
        log_to_gui(log_text, std::string("Audio read error: ") + error.what());
        return;
    }
    data_buffer = std::move(frame);
    live_status->frame_arrived();
    process_frame(data_buffer);
    // Set after the frame has been processed, so slow drawing delays the next request rather than
    // letting requests pile up.
    QTimer::singleShot(FRAME_STEP_DELAY_MS, root, guarded([this] { animate(); }));
}

// Carries one frame through drawing, analysis and detection. The order matters: the session takes
// the samples before its results are read, old markers go before new ones are added, and the
// replot comes last to show all changes at once.
void AudioVisualizerApp::process_frame(const std::vector<int16_t>& samples) {
    // The x values are plain sample indices, so they are rebuilt only when the frame length
    // changes.
    if (waveform_x_.size() != samples.size()) {
        waveform_x_.resize(samples.size());
        for (size_t index = 0; index < samples.size(); ++index) waveform_x_[index] = static_cast<double>(index);
    }
    set_line_data(line_waveform, waveform_x_, samples);
    set_y_range(ax_waveform, -WAVEFORM_LIMIT, WAVEFORM_LIMIT);
    set_x_range(ax_waveform, 0, static_cast<double>(samples.size()));

    session.take_frame(samples, sample_rate);
    readouts->show_now(live_tones);
    show_tuner_now();
    // The detection threshold grows in proportion to the filter strength: a multiplier of 2 gives
    // twice the threshold of 1.
    const LiveSession::Frame& frame = session.detect(baseline_fft, THRESHOLD_PER_STRENGTH * filter_strength_multiplier);

    // Without this, the markers detect_in_frame() adds would accumulate from frame to frame.
    clear_markers(ax_spectrum);
    spectrum_zoom_->apply();
    // Stays at the standard pitch unless the view names notes and live_tones has a concert pitch
    // to offer.
    double a4_hz = STANDARD_A4_HZ;
    if (spectrum_views->names_notes()) {
        if (const std::optional<ConcertPitch> pitch = live_tones.concert_pitch()) a4_hz = pitch->a4_hz;
    }
    spectrum_views->draw(session.detector().freqs(), frame.adjusted, session.hann_magnitudes(), samples.size(), a4_hz);

    detect_in_frame(frame);
    // Must follow detect_in_frame(), which sets the latest_peaks read here.
    if (band_history) band_history->add_frame(session.hann_magnitudes(), samples.size(), *latest_peaks);
    fig->replot();
}

// Keeps the frame's spectrum and peaks, then gives each peak a saved line, a panel line and a
// marker. Hit counts and balance flags wait for calibration; peaks are reported without it.
void AudioVisualizerApp::detect_in_frame(const LiveSession::Frame& frame) {
    // A loud frame brings dozens of lines; the boxes lay them out once.
    const TextBox::Batch alert_lines(alert_text);
    const TextBox::Batch activity_lines(log_text);
    // Kept beyond this frame so that show_spectrum_readout() can answer the mouse between frames.
    latest_fft_freqs = session.detector().freqs();
    latest_fft_mags = frame.adjusted;
    const std::vector<DetectedPeak>& peaks = frame.peaks;
    latest_peaks = peaks;

    for (const DetectedPeak& peak : peaks) {
        save_alert_line(peak);
        const std::string color = peak.color.empty() ? "white" : peak.color;
        log_alert_to_gui(alert_text, format_alert_panel_line(peak.label, peak.freq, peak.mag), color);
        QColor marker_color(QString::fromStdString(color));
        marker_color.setAlphaF(MARKER_OPACITY);
        add_vertical_marker(ax_spectrum, peak.freq, marker_color, Qt::DashLine);
        if (calibrated) {
            // A label seen for the first time starts from zero, so its counter shows 1. Labels
            // without a counter on the panel are still counted.
            const int count = ++frequency_counts[peak.label];
            if (const auto* text = counter_vars.find(peak.label))
                (*text)->set(peak.label + ": " + std::to_string(count));
        }
    }

    if (calibrated && total_energy(frame.adjusted) > ENERGY_FLOOR) {
        alert_chakra_flags(analyze_chakra_energy_balance(peaks).flags);
    }
    // Asks for attention once per frame, however many peaks it holds, and only with Alert Mode on.
    if (!peaks.empty() && alert_var->get()) QApplication::alert(root);
}

// Reports only the first failure in a row; a successful save rearms the message. Failure, failure,
// success, failure gives two messages, at the first and the last.
void AudioVisualizerApp::save_alert_line(const DetectedPeak& peak) {
    try {
        log_alert_to_file(peak.freq, peak.mag, peak.label);
        alert_file_failing_ = false;
    } catch (const std::exception& error) {
        if (!alert_file_failing_) {
            log_to_gui(log_text, std::string("\u26A0\uFE0F Alerts are not being saved: ") + error.what());
        }
        alert_file_failing_ = true;
        throw;
    }
}

// Builds the tooltip for a mouse position given in the figure's coordinates. It is hidden before
// the first frame, outside the spectrum's rectangle, and where no reading exists for that
// frequency.
void AudioVisualizerApp::show_spectrum_readout(const QPoint& position) {
    if (!latest_fft_freqs || !latest_fft_mags || !ax_spectrum->rect().contains(position)) {
        QToolTip::hideText();
        return;
    }
    const double freq = ax_spectrum->axis(QCPAxis::atBottom)->pixelToCoord(position.x());
    std::optional<SpectrumReadout> readout = read_spectrum_at(freq, *latest_fft_freqs, *latest_fft_mags);
    if (!readout) {
        QToolTip::hideText();
        return;
    }
    // Filled in from the view, by bin, so that the level matches what is drawn.
    readout->level_db = spectrum_views->shown_level_db(readout->bin);
    std::string text = readout_text(*readout);
    // A peak is named only where the frame holds one shaped like a tone: on
    // the flank of a loud tone the nearest local maximum is only leakage.
    // The note named is the peak's, where there is one.
    double note_freq = freq;
    if (const std::optional<PeakEstimate> peak = estimate_peak_near(session.latest_samples(), freq, sample_rate)) {
        const double bin_width = hz_per_bin(sample_rate, session.latest_samples().size());
        const std::vector<TonePeak>& tones = live_tones.latest_peaks();
        // Accepts the estimated peak only within one bin of a tone found in the live sound. A
        // frame of 0.37 s has bins about 2.7 Hz wide, so a tone at 440 Hz confirms a peak at 442
        // Hz but not one at 444 Hz.
        if (std::any_of(tones.begin(), tones.end(),
                        [&](const TonePeak& tone) { return std::abs(tone.freq - peak->freq) <= bin_width; })) {
            text += "\n" + peak_text(peak->freq);
            note_freq = peak->freq;
        }
    }
    // Without a confirmed peak, note_freq is still the frequency under the pointer.
    if (const std::string note = spectrum_views->note_text(note_freq); !note.empty()) text += "\n" + note;
    QToolTip::showText(fig->mapToGlobal(position), QString::fromStdString(text), fig);
}

}  // namespace orvelune
