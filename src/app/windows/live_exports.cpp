/*
 * Turns the live window's spectrum, plots, review and recent sound into file contents and writes
 * them. Each save hands save_file a function that produces the bytes, so an error in producing
 * them and an error in writing them end in the same message and a false result. why_not holds the
 * test for having something to save; the menu uses it to grey entries and the saves ask it again
 * before touching the data.
 */
#include "app/windows/live_exports.h"

#include <QBuffer>
#include <QDateTime>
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

namespace {

// Large enough to read on a page or a slide.
const QSize PLOTS_PICTURE_LEAST(1600, 900);

}  // namespace

bool LiveExports::save_file(const std::string& path, const std::function<std::string()>& content) {
    try {
        // content() is evaluated before the writer is entered, so when it throws the file at
        // `path` has not been touched.
        write_file_atomically(path, content());
        return true;
    } catch (const std::exception& error) {
        show_notice(app_.root, "save_failed", "Orvelune", "The file could not be saved.",
                    QString::fromStdString(error.what()));
        return false;
    }
}

std::string LiveExports::why_not(FileKind kind) const {
    switch (kind) {
        case FileKind::Spectrum:
            // Both must be there, since save_spectrum_csv dereferences both.
            if (!app_.latest_fft_freqs || !app_.latest_fft_mags) return "No frame has been analysed yet.";
            break;
        case FileKind::RecentSound:
            if (app_.recent_sound.size() == 0) return "No sound has been read since Start.";
            break;
        case FileKind::Review:
            if (!review_text_) return "No review has been generated yet.";
            break;
        // The plots can be drawn at any time, so they, like the kinds not saved here, give no
        // reason.
        default:
            break;
    }
    return {};
}

bool LiveExports::save_spectrum_csv(const std::string& path) {
    return save_file(path, [this] {
        // Asked again because the data may have gone while the dialog was open; the throw becomes
        // the text of save_file's message.
        if (const std::string why = why_not(FileKind::Spectrum); !why.empty()) throw std::runtime_error(why);
        // Computed anew from the latest samples, to stand in the table beside the stored
        // magnitudes.
        const Spectrum raw = compute_fft(app_.latest_samples(), app_.sample_rate);
        return spectrum_csv(*app_.latest_fft_freqs, raw.magnitude, *app_.latest_fft_mags);
    });
}

bool LiveExports::save_plots_png(const std::string& path) {
    return save_file(path, [this] {
        // Takes the larger value in each direction separately: a 1200 by 1000 figure is drawn at
        // 1600 by 1000.
        const QSize size = app_.fig->size().expandedTo(PLOTS_PICTURE_LEAST);
        const QString title = "Orvelune \u2014 " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
        return png_bytes(app_.fig->picture(
            size, title, {{"Waveform", "Sample", "Amplitude"}, {"Spectrum", "Frequency (Hz)", "Magnitude"}}));
    });
}

bool LiveExports::save_review_text(const std::string& path) {
    return save_file(path, [this] {
        if (const std::string why = why_not(FileKind::Review); !why.empty()) throw std::runtime_error(why);
        return *review_text_;
    });
}

bool LiveExports::save_recent_sound(const std::string& path) {
    return save_file(path, [this] {
        if (const std::string why = why_not(FileKind::RecentSound); !why.empty()) throw std::runtime_error(why);
        return wav_bytes(app_.recent_sound.samples(), app_.sample_rate);
    });
}

}  // namespace orvelune
