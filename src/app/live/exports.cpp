// The File menu's save commands.
#include <QBuffer>
#include <QPixmap>

#include "app/live/main.h"
#include "app/recordings/timeline_picture.h"
#include "app/widgets/figure.h"
#include "app/windows/notices.h"
#include "core/detection/fft_processor.h"
#include "core/recording/wav_file.h"
#include "core/report/spectrum_csv.h"
#include "core/util/atomic_file.h"

namespace orvelune {

// Content is passed as a function so that building it happens inside the try: its exceptions reach
// the user in the same notice as write errors. It also runs to its end before the write begins, so
// a failure there leaves the file at path untouched.
bool AudioVisualizerApp::save_file(const std::string& path, const std::function<std::string()>& content) {
    try {
        write_file_atomically(path, content());
        return true;
    } catch (const std::exception& error) {
        show_notice(root, "save_failed", "Orvelune", "The file could not be saved.",
                    QString::fromStdString(error.what()));
        return false;
    }
}

// The raw magnitudes are computed afresh from the latest samples and handed over together with the
// stored frequencies and magnitudes. Before the first analysis the throw becomes save_file()'s
// notice and a false result.
bool AudioVisualizerApp::save_spectrum_csv(const std::string& path) {
    return save_file(path, [this] {
        if (!latest_fft_freqs || !latest_fft_mags) throw std::runtime_error("No frame has been analysed yet.");
        const Spectrum raw = compute_fft(latest_samples_, sample_rate);
        return spectrum_csv(*latest_fft_freqs, raw.magnitude, *latest_fft_mags);
    });
}

bool AudioVisualizerApp::save_plots_png(const std::string& path) {
    return save_file(path, [this] { return png_bytes(fig->grab().toImage()); });
}

bool AudioVisualizerApp::save_review_text(const std::string& path) {
    return save_file(path, [this] {
        if (!latest_review_text_) throw std::runtime_error("No review has been generated yet.");
        return *latest_review_text_;
    });
}

// An empty buffer is refused by a throw, so no WAV file without samples is written.
bool AudioVisualizerApp::save_recent_sound(const std::string& path) {
    return save_file(path, [this] {
        if (recent_sound.size() == 0) throw std::runtime_error("No sound has been read since Start.");
        return wav_bytes(recent_sound.samples(), sample_rate);
    });
}

}  // namespace orvelune
