// Silence calibration: 30 frames of room noise averaged into the baseline.
#include <QPushButton>
#include <QTimer>
#include <iostream>

#include "app/live/logger.h"
#include "app/live/main.h"
#include "app/widgets/event_guard.h"
#include "app/windows/live_status.h"
#include "core/signal/frame_analysis.h"
#include "core/util/diagnostics.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

constexpr int FIRST_STEP_DELAY_MS = 100;
constexpr int STEP_DELAY_MS = 30;
constexpr double ENERGY_BAND_LOW_HZ = 20.0;
constexpr double ENERGY_BAND_HIGH_HZ = 1200.0;

}  // namespace

// Collects the frames one at a time through timers and callbacks, so the window keeps handling
// events meanwhile. calibration_in_progress and the disabled button stay set until collect_frame()
// finishes or fails, which keeps a second run from clearing the spectra of the first.
void AudioVisualizerApp::calibrate_silence() {
    if (!is_running || calibration_in_progress) return;
    calibration_in_progress = true;
    calibrate_button->setEnabled(false);
    log_to_gui(log_text, "Calibrating... Please stay silent.");
    live_status->calibration_progress(0, CALIBRATION_FRAMES);
    calibration_spectra_.clear();
    // With root as the timer's context, Qt drops the pending call if root is destroyed first.
    QTimer::singleShot(FIRST_STEP_DELAY_MS, root, guarded([this] { collect_frame(0); }));
}

// `i` is the number of frames already gathered. Each call requests one frame, and its callback
// schedules the call for i + 1: the call with 0 reports progress 1 and leads to the call with 1.
// The call that finds i equal to CALIBRATION_FRAMES requests nothing and finishes the run.
void AudioVisualizerApp::collect_frame(int i) {
    if (i >= CALIBRATION_FRAMES) {
        // Replaces the single-frame spectrum that the last callback left in baseline_fft.
        baseline_fft = mean_spectrum(calibration_spectra_);
        calibrated = true;
        calibration_in_progress = false;
        calibrate_button->setEnabled(true);
        live_status->calibration_ended();
        log_to_gui(log_text, "\u2705 Baseline noise profile calibrated.");
        return;
    }
    capture->request([this, i](std::vector<int16_t> frame, std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            log_to_gui(log_text, std::string("Calibration failed: ") + failure.what());
            calibration_in_progress = false;
            calibrate_button->setEnabled(true);
            live_status->calibration_ended();
            return;
        }
        std::vector<double> magnitudes = session.magnitudes(frame, sample_rate);
        live_status->frame_arrived();
        live_status->calibration_progress(i + 1, CALIBRATION_FRAMES);
        // Stored as a copy, because the band energy below still reads magnitudes before it is
        // moved into baseline_fft.
        calibration_spectra_.push_back(magnitudes);
        baseline_energy = band_energy(session.detector().freqs(), magnitudes, ENERGY_BAND_LOW_HZ, ENERGY_BAND_HIGH_HZ);
        baseline_fft = std::move(magnitudes);
        diagnostics() << "[Calibration] Baseline chakra energy: " << format_fixed(baseline_energy, 2) << std::endl;
        QTimer::singleShot(STEP_DELAY_MS, root, guarded([this, i] { collect_frame(i + 1); }));
    });
}

}  // namespace orvelune
