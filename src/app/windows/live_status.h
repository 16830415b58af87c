#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/widgets/elided_label.h"

class QLabel;
class QProgressBar;
class QStatusBar;

namespace orvelune {

// The status bar: whether the live loop listens, on which device and how
// many frames a second arrive, or that frames stopped coming; calibration
// progress; the test tone playing. The frame step only notes each frame's
// time; the bar reads the clock twice a second and on changes.
class LiveStatus : public QObject {
public:
    LiveStatus(QStatusBar* bar, std::function<bool()> running, std::function<std::string()> device);

    // While it gives a text, the bar shows it in place of "Listening on ...".
    void set_playing_text(std::function<std::optional<std::string>()> playing) { playing_ = std::move(playing); }

    void frame_arrived();
    void loop_started();
    void refresh();

    void calibration_progress(int frames_done, int total);
    void calibration_ended();

    // A test-tone sequence numbered `sequence` (later presses have larger
    // numbers) plays tone `number` of `total`; the bar shows the latest
    // sequence only.
    void tone_playing(int sequence, int number, int total, int freq);
    void tones_ended(int sequence);

    QLabel* live_label() const { return live_; }
    QLabel* calibration_label() const { return calibration_text_; }
    QProgressBar* calibration_bar() const { return calibration_bar_; }
    QLabel* tone_label() const { return tone_; }

private:
    using Clock = std::chrono::steady_clock;

    std::function<bool()> running_;
    std::function<std::string()> device_;
    std::function<std::optional<std::string>()> playing_;
    std::deque<Clock::time_point> arrivals_;
    Clock::time_point listening_since_ = Clock::now();
    int latest_tones_ = 0;
    QTimer ticker_;
    ElidedLabel* live_;
    QLabel* calibration_text_;
    QProgressBar* calibration_bar_;
    QLabel* tone_;
};

}  // namespace orvelune
