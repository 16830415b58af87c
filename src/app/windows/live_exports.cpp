#include "app/windows/live_exports.h"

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

bool LiveExports::save_file(const std::string& path, const std::function<std::string()>& content) {
    try {
        write_file_atomically(path, content());
        return true;
    } catch (const std::exception& error) {
        show_notice(app_.root, "save_failed", "Orvelune", "The file could not be saved.",
                    QString::fromStdString(error.what()));
        return false;
    }
}

bool LiveExports::save_spectrum_csv(const std::string& path) {
    return save_file(path, [this] {
        if (!app_.latest_fft_freqs || !app_.latest_fft_mags) {
            throw std::runtime_error("No frame has been analysed yet.");
        }
        const Spectrum raw = compute_fft(app_.latest_samples(), app_.sample_rate);
        return spectrum_csv(*app_.latest_fft_freqs, raw.magnitude, *app_.latest_fft_mags);
    });
}

bool LiveExports::save_plots_png(const std::string& path) {
    return save_file(path, [this] { return png_bytes(app_.fig->grab().toImage()); });
}

bool LiveExports::save_review_text(const std::string& path) {
    return save_file(path, [this] {
        if (!review_text_) throw std::runtime_error("No review has been generated yet.");
        return *review_text_;
    });
}

bool LiveExports::save_recent_sound(const std::string& path) {
    return save_file(path, [this] {
        if (app_.recent_sound.size() == 0) throw std::runtime_error("No sound has been read since Start.");
        return wav_bytes(app_.recent_sound.samples(), app_.sample_rate);
    });
}

}  // namespace orvelune
