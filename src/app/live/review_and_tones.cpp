// The review and the test tones: the application's side of them.
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <iostream>
#include <thread>

#include "app/live/frequency_detector_tools/frequency_generators.h"
#include "app/live/main.h"
#include "app/live/review_window.h"
#include "app/windows/live_status.h"
#include "core/review/review.h"
#include "core/util/diagnostics.h"

namespace orvelune {

void AudioVisualizerApp::play_tone(double freq, double duration, double volume, int sample_rate) {
    orvelune::play_tone(freq, duration, volume, sample_rate);
}

void AudioVisualizerApp::frequency_generators() {
    orvelune::frequency_generators(test_freqs);
}

void AudioVisualizerApp::start_frequency_generators_thread() {
    // The worker reads only its own copy of the sequence and touches no
    // widget: it posts its progress to the GUI thread, where the status bar,
    // if it still exists, shows it. Closing the window may end the process
    // under the worker at any time.
    const int sequence = ++tone_sequences_;
    const int total = static_cast<int>(test_freqs.size());
    const QPointer<LiveStatus> status(live_status);
    const auto post = [status](std::function<void(LiveStatus*)> show) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application,
                [status, show] {
                    if (status) show(status);
                },
                Qt::QueuedConnection);
        }
    };
    std::thread([freqs = test_freqs, sequence, total, post] {
        try {
            orvelune::frequency_generators(freqs, diagnostics(), [&](int number, int freq) {
                post([=](LiveStatus* shown) { shown->tone_playing(sequence, number, total, freq); });
            });
        } catch (const std::exception& error) {
            // One write for the line, which another press's worker may be writing too.
            std::cerr << ("Test tones stopped: " + std::string(error.what()) + "\n") << std::flush;
        }
        post([sequence](LiveStatus* shown) { shown->tones_ended(sequence); });
    }).detach();
}

BalanceReport AudioVisualizerApp::analyze_chakra_energy_balance(const std::vector<DetectedPeak>& peaks, bool debug) {
    return orvelune::analyze_chakra_energy_balance(peaks, debug);
}

HitSummary AudioVisualizerApp::generate_review() {
    return orvelune::generate_review(frequency_counts);
}

std::string AudioVisualizerApp::build_paragraph_summary(const OrderedMap<double>& chakra_energies) {
    return orvelune::build_paragraph_summary(chakra_energies);
}

TuningInfo AudioVisualizerApp::detect_tuning(const std::vector<double>& frequencies,
                                             const std::vector<double>& amplitudes) {
    return orvelune::detect_tuning(frequencies, amplitudes);
}

QWidget* AudioVisualizerApp::show_review() {
    Review review;
    try {
        review = compose_review({frequency_counts, latest_peaks, latest_fft_freqs, latest_fft_mags});
    } catch (...) {
        // The hit summary is logged before the rest of the review can fail.
        for (const std::string& message : review_hit_messages(frequency_counts)) log_message(message);
        throw;
    }
    for (const std::string& message : review.log_messages) log_message(message);
    exports.keep_review("Chakra Activation Review\n\n" + review.display_text + "\n\n" + review.review_text + "\n");
    return build_review_window(root, review.display_text, review.review_text);
}

}  // namespace orvelune
