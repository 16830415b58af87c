#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/windows/file_dialogs.h"

namespace orvelune {

class AudioVisualizerApp;

// The File menu's save commands on what the live window holds. Each writes
// the whole file or none and, when it cannot, says why in a message over the
// window and returns false.
class LiveExports {
public:
    explicit LiveExports(AudioVisualizerApp& app) : app_(app) {}

    bool save_spectrum_csv(const std::string& path);
    bool save_plots_png(const std::string& path);
    bool save_review_text(const std::string& path);
    bool save_recent_sound(const std::string& path);

    // Why there is nothing of that kind to save now (the spectrum, the
    // recent sound, the review); empty when there is.
    std::string why_not(FileKind kind) const;

    // The review last shown, as "Save review as text" writes it.
    void keep_review(std::string text) { review_text_ = std::move(text); }
    bool has_review() const { return review_text_.has_value(); }

private:
    bool save_file(const std::string& path, const std::function<std::string()>& content);

    AudioVisualizerApp& app_;
    std::optional<std::string> review_text_;
};

}  // namespace orvelune
