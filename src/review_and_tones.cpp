// The review and the test tones: the application's side of them.
#include <QWidget>
#include <iostream>
#include <thread>

#include "audio_visualizer_app.h"
#include "frequency_detector_tools/frequency_generators.h"
#include "review.h"
#include "review_window.h"

namespace orvelune {

void AudioVisualizerApp::play_tone(double freq, double duration, double volume, int sample_rate) {
    orvelune::play_tone(freq, duration, volume, sample_rate);
}

void AudioVisualizerApp::frequency_generators() { orvelune::frequency_generators(test_freqs); }

void AudioVisualizerApp::start_frequency_generators_thread() {
    // The worker reads only its own copy of the sequence and touches no
    // widget, so closing the window may end the process under it at any time.
    std::thread([freqs = test_freqs] {
        try {
            orvelune::frequency_generators(freqs);
        } catch (const std::exception& error) {
            std::cerr << "Test tones stopped: " << error.what() << std::endl;
        }
    }).detach();
}

BalanceReport AudioVisualizerApp::analyze_chakra_energy_balance(const std::vector<DetectedPeak>& peaks, bool debug) {
    return orvelune::analyze_chakra_energy_balance(peaks, debug);
}

HitSummary AudioVisualizerApp::generate_review() { return orvelune::generate_review(frequency_counts); }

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
    return build_review_window(root, review.display_text, review.review_text);
}

}  // namespace orvelune
