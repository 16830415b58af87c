/*
 * Keeps the status bar's account of listening, calibration and test tones. frame_arrived only
 * stores a time; refresh, run by the timer, at construction and by loop_started, turns the stored
 * times and the callbacks' answers into the live label's text and look. The calibration and tone
 * parts stay out of refresh: their own calls show, change and hide them.
 */
#include "app/windows/live_status.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include "app/widgets/elided_label.h"
#include "core/live/status_texts.h"

namespace orvelune {

namespace {

constexpr size_t RATE_WINDOW_FRAMES = 8;
constexpr int REFRESH_MS = 500;
const char* const STALLED_LOOK = "color: #FFB347; font-weight: bold;";

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

LiveStatus::LiveStatus(QStatusBar* bar, std::function<bool()> running, std::function<std::string()> device)
    : QObject(bar), running_(std::move(running)), device_(std::move(device)) {
    live_ = new ElidedLabel(bar);
    live_->setObjectName("live_status");
    bar->addWidget(live_, 1);
    calibration_text_ = new QLabel(bar);
    calibration_bar_ = new QProgressBar(bar);
    calibration_bar_->setTextVisible(false);
    calibration_bar_->setMaximumWidth(160);
    tone_ = new QLabel(bar);
    for (QWidget* part : {static_cast<QWidget*>(calibration_text_), static_cast<QWidget*>(calibration_bar_),
                          static_cast<QWidget*>(tone_)}) {
        bar->addPermanentWidget(part);
        part->hide();
    }
    // A timer is needed because a stall is the lack of frames, which no arriving frame could
    // report.
    connect(&ticker_, &QTimer::timeout, this, [this] { refresh(); });
    ticker_.start(REFRESH_MS);
    refresh();
}

void LiveStatus::frame_arrived() {
    arrivals_.push_back(Clock::now());
    if (arrivals_.size() > RATE_WINDOW_FRAMES) arrivals_.pop_front();
}

void LiveStatus::loop_started() {
    // Arrivals from before a pause would otherwise count in the new run's frame rate.
    arrivals_.clear();
    listening_since_ = Clock::now();
    refresh();
}

void LiveStatus::refresh() {
    const Clock::time_point now = Clock::now();
    // Before the first frame the quiet time counts from the start of listening, so a loop that
    // never gets a frame grows quiet too. Started at 10 s, last frame at 12 s, now 15 s: quiet is
    // 3 s.
    const Clock::time_point last = arrivals_.empty() ? listening_since_ : std::max(arrivals_.back(), listening_since_);
    std::vector<double> times;
    for (const Clock::time_point& arrival : arrivals_) times.push_back(seconds_between(listening_since_, arrival));
    const bool running = running_();
    const double quiet = seconds_between(last, now);
    std::string text = live_status_text(running, device_(), frames_per_second(times), quiet);
    // The playing text gives way to a stall, so it cannot hide that warning. The callback is
    // optional, and calling an empty std::function would throw.
    if (running && !is_stalled(running, quiet) && playing_) {
        if (const std::optional<std::string> playing = playing_()) text = *playing;
    }
    live_->setText(QString::fromStdString(text));
    live_->setStyleSheet(is_stalled(running, quiet) ? STALLED_LOOK : "");
}

void LiveStatus::calibration_progress(int frames_done, int total) {
    calibration_text_->setText(QString::fromStdString(calibration_status_text(frames_done, total)));
    // The range goes first because QProgressBar ignores a value outside its current range.
    calibration_bar_->setRange(0, total);
    calibration_bar_->setValue(frames_done);
    calibration_text_->show();
    calibration_bar_->show();
}

void LiveStatus::calibration_ended() {
    calibration_text_->hide();
    calibration_bar_->hide();
}

void LiveStatus::tone_playing(int sequence, int number, int total, int freq) {
    // A late call from an older sequence is dropped: once 3 has been seen, 2 is ignored, while
    // further tones of 3 pass.
    if (sequence < latest_tones_) return;
    latest_tones_ = sequence;
    tone_->setText(QString::fromStdString(tone_status_text(number, total, freq)));
    tone_->show();
}

void LiveStatus::tones_ended(int sequence) {
    // The end of an older sequence must not hide the tone of a newer one.
    if (sequence < latest_tones_) return;
    latest_tones_ = sequence;
    tone_->clear();
    tone_->hide();
}

}  // namespace orvelune
