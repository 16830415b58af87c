// The frame step's processing, the filter and Clear All, fed with made-up
// frames; no sound device involved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGroupBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/widgets/figure.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/review/energy_balance.h"
#include "core/util/number_format.h"
#include "support/app_fixture.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::unstamped_lines;

// The extra millisecond is about 44 samples at 44100 Hz, so rounding the duration cannot leave the
// tone shorter than a frame; frame_of then cuts the surplus.
std::vector<int16_t> tone_frame(double freq, double amplitude) {
    return testing::sine_samples(freq, amplitude, FRAME_SIZE / 44100.0 + 0.001);
}

// Cuts to exactly one frame. Input that is too short would be padded with zeros, which puts a step
// into the signal, so callers pass at least a frame.
std::vector<int16_t> frame_of(std::vector<int16_t> samples) {
    samples.resize(FRAME_SIZE);
    return samples;
}

// The plot keeps the items of all its axis rects in one list, so a marker is told apart by the
// rect it is clipped to.
std::vector<QCPItemStraightLine*> markers_on(QCPAxisRect* axes) {
    std::vector<QCPItemStraightLine*> markers;
    for (int index = 0; index < axes->parentPlot()->itemCount(); ++index) {
        if (auto* marker = qobject_cast<QCPItemStraightLine*>(axes->parentPlot()->item(index))) {
            if (marker->clipAxisRect() == axes) markers.push_back(marker);
        }
    }
    return markers;
}

// Skips the empty lines at the end, and gives an empty string both for an empty panel and for one
// holding only blank lines.
std::string last_panel_line(const TextBox* panel) {
    std::vector<std::string> lines = testing::lines_of(panel);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines.empty() ? "" : lines.back();
}

using LiveFrame = testing::AppFixture;

// The three ways are the log file, the alert panel and the marker on the spectrum. The first frame
// runs uncalibrated and must alert without counting; the next two run calibrated and must do both.
// The tone is 528 Hz but 527.6 is reported: bins lie 44100 / 16384 = 2.69 Hz apart, and the
// nearest, bin 196, stands at 527.56 Hz.
TEST_F(LiveFrame, BandToneIsAlertedThreeWaysButCountedOnlyAfterCalibration) {
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    const std::string diagnostics = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(diagnostics, HasSubstr("peaks:"));

    ASSERT_TRUE(app->latest_peaks);
    ASSERT_EQ(app->latest_peaks->size(), 1u);
    const DetectedPeak peak = app->latest_peaks->front();
    EXPECT_EQ(peak.label, SOLAR_LABEL);
    EXPECT_EQ(peak.color, "yellow");

    const std::vector<std::string> file_lines = scratch.lines_of(ALERT_LOG_FILE);
    ASSERT_EQ(file_lines.size(), 1u);
    // The opening bracket, ten characters of date, a space and eight of time make 20, so the rest
    // of the line starts at the closing bracket.
    EXPECT_THAT(file_lines[0].substr(0, 20),
                MatchesRegex(R"(\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})"));
    EXPECT_EQ(file_lines[0].substr(20),
              "] ALERT: " SOLAR_LABEL " " EM_DASH " 527.6 Hz, Magnitude: " + format_fixed(peak.mag, 1));
    // The panel rounds the magnitude to a whole number where the file keeps one decimal, so the
    // two texts are built separately.
    const std::string panel_line = SOLAR_LABEL ": 527.6 Hz (Mag: " + format_fixed(peak.mag, 0) + ")";
    EXPECT_EQ(last_panel_line(app->alert_text), panel_line);
    EXPECT_EQ(testing::color_of_line(app->alert_text, panel_line), QColor("yellow"));

    const auto markers = markers_on(app->ax_spectrum);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->point1->coords().x(), peak.freq);
    EXPECT_EQ(markers[0]->pen().style(), Qt::DashLine);
    QColor marker_yellow("yellow");
    marker_yellow.setAlphaF(0.8);
    EXPECT_EQ(markers[0]->pen().color(), marker_yellow);

    // The alert above came without calibration; the counter, its label and the message log must
    // all still be untouched.
    EXPECT_EQ(app->counter_vars[SOLAR_LABEL]->get(), SOLAR_LABEL ": 0");
    EXPECT_EQ(app->frequency_counts[SOLAR_LABEL], 0);
    EXPECT_EQ(app->log_text->toPlainText(), "");

    app->calibrated = true;
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->counter_vars[SOLAR_LABEL]->get(), SOLAR_LABEL ": 2");
    EXPECT_EQ(app->frequency_counts[SOLAR_LABEL], 2);
    EXPECT_EQ(scratch.lines_of(ALERT_LOG_FILE).size(), 3u);
    EXPECT_EQ(markers_on(app->ax_spectrum).size(), 1u);  // the earlier frames' markers are gone

    // Each balance observation is one log_message entry: the line, then an empty line.
    std::vector<std::string> expected;
    // Both calibrated frames hold the same samples, so the peaks left by the last one also give
    // the flags expected of the first.
    for (int frame = 0; frame < 2; ++frame) {
        for (const std::string& flag : analyze_chakra_energy_balance(*app->latest_peaks, false).flags) {
            expected.push_back(flag);
            expected.push_back("");
        }
    }
    // Without this, an analysis that gave no flags would let the comparison pass on two empty
    // lists.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(unstamped_lines(app->log_text), expected);
}

TEST_F(LiveFrame, PlotsShowTheWaveformAndTheAdjustedSpectrum) {
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->line_waveform->dataCount(), FRAME_SIZE);
    EXPECT_EQ(app->ax_waveform->axis(QCPAxis::atLeft)->range(), QCPRange(-4000, 4000));
    EXPECT_EQ(app->ax_waveform->axis(QCPAxis::atBottom)->range(), QCPRange(0, FRAME_SIZE));
    ASSERT_EQ(app->ax_spectrum->graphs().size(), 1);
    QCPGraph* spectrum = app->ax_spectrum->graphs().front();
    EXPECT_EQ(spectrum->pen().color(), QColor("cyan"));
    EXPECT_EQ(spectrum->dataCount(), FRAME_SIZE / 2);
    const double largest = *std::max_element(app->latest_fft_mags->begin(), app->latest_fft_mags->end());
    // The axis ends 100 above the largest magnitude. That margin also keeps the range from
    // collapsing when all magnitudes are zero, as in the second half of this test, where it runs
    // from 0 to 100.
    EXPECT_EQ(app->ax_spectrum->axis(QCPAxis::atLeft)->range(), QCPRange(0, largest + 100));
    EXPECT_EQ(app->ax_spectrum->axis(QCPAxis::atBottom)->range(), QCPRange(0, 1000));

    // A baseline louder than the frame leaves zeros, never negative values.
    app->baseline_fft = std::vector<double>(FRAME_SIZE / 2, 1e9);
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(*app->latest_fft_mags, std::vector<double>(FRAME_SIZE / 2, 0.0));
    EXPECT_EQ(app->ax_spectrum->axis(QCPAxis::atLeft)->range(), QCPRange(0, 100));
    ASSERT_TRUE(app->latest_peaks);
    EXPECT_TRUE(app->latest_peaks->empty());
    EXPECT_TRUE(markers_on(app->ax_spectrum).empty());
}

TEST_F(LiveFrame, BalanceObservationsNeedMoreThanTheEnergyFloor) {
    // A constant frame puts all its energy in bin 0 (16384 per unit); the
    // baseline takes it down to the wanted total and silences the other bins.
    const struct {
        double energy;
        std::vector<std::string> log;
    } cases[] = {
        {3000.0, {}},
        {3000.5, {RED_CIRCLE " No peaks detected.", ""}},
    };
    app->calibrated = true;
    for (const auto& c : cases) {
        // Empties the message log, so each case is compared with its own entries only.
        app->clear_all();
        std::vector<double> baseline(FRAME_SIZE / 2, 1.0);
        // For the second case the baseline is 16384 - 3000.5 = 13383.5, which leaves 3000.5 in bin
        // 0. The 1.0 in the other bins is more than the rounding noise a constant frame leaves
        // there, so they come out as zero.
        baseline[0] = FRAME_SIZE - c.energy;
        app->baseline_fft = baseline;
        ::testing::internal::CaptureStdout();
        app->process_frame(std::vector<int16_t>(FRAME_SIZE, 1));
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(unstamped_lines(app->log_text), c.log) << "energy " << c.energy;
    }
}

// The strength starts at 10, so eleven presses log 11 up to 21. At the other end, a press at 1
// changes nothing but is still logged.
TEST_F(LiveFrame, FilterStrengthHasNoCeilingButAFloorOfOne) {
    auto* increase = registry_widget<QPushButton>(app->widgets, "increase_btn");
    std::vector<std::string> expected;
    for (int press = 0; press < 11; ++press) {
        increase->click();
        expected.push_back("Filter strength: " + std::to_string(11 + press));
    }
    EXPECT_EQ(app->filter_strength_multiplier, 21);
    // The number the detection uses and the variable behind the display are kept separately, so
    // both are checked.
    EXPECT_EQ(app->filter_strength_var->get(), 21);
    EXPECT_EQ(unstamped_lines(app->log_text), expected);

    // From strength 21 the threshold lies above the magnitude clip.
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 4000)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app->latest_peaks->empty());

    // Set directly to start one step above the floor: the first decrease goes from 2 to 1, the
    // second stays at 1, and each writes its line.
    app->filter_strength_multiplier = 2;
    app->clear_all();
    app->decrease_filter_strength();
    app->decrease_filter_strength();
    EXPECT_EQ(app->filter_strength_multiplier, 1);
    EXPECT_EQ(unstamped_lines(app->log_text), (std::vector<std::string>{"Filter strength: 1", "Filter strength: 1"}));
}

// The box's arrows and the separate decrease button work on one strength, so the display must
// follow both: 10, up twice to 12, the other button to 11, the down arrow back to 10.
TEST_F(LiveFrame, FilterBoxArrowsChangeTheStrengthAndShowIt) {
    auto* arrows = app->frame->findChild<QGroupBox*>();
    ASSERT_NE(arrows, nullptr);
    ASSERT_EQ(arrows->title(), "Filter Sensitivity");
    QPushButton* up = nullptr;
    QPushButton* down = nullptr;
    QLabel* display = nullptr;
    // The widgets are found by their text: the button with the upward triangle is up and any other
    // is down, and the label that is not the caption is the display. Another button or label in
    // the box would upset this choice.
    for (QPushButton* button : arrows->findChildren<QPushButton*>()) {
        (button->text() == QString::fromUtf8("\u25B2") ? up : down) = button;
    }
    for (QLabel* label : arrows->findChildren<QLabel*>()) {
        if (label->text() != "Strength:") display = label;
    }
    ASSERT_TRUE(up && down && display);
    EXPECT_EQ(display->text(), "10");
    up->click();
    up->click();
    EXPECT_EQ(display->text(), "12");
    registry_widget<QPushButton>(app->widgets, "decrease_btn")->click();
    EXPECT_EQ(display->text(), "11");
    down->click();
    EXPECT_EQ(app->filter_strength_multiplier, 10);
    EXPECT_EQ(unstamped_lines(app->log_text), (std::vector<std::string>{"Filter strength: 11", "Filter strength: 12",
                                                                        "Filter strength: 11", "Filter strength: 10"}));
}

TEST_F(LiveFrame, ClearAllEmptiesCountersAndBothBoxesHeadingIncluded) {
    app->calibrated = true;
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    app->clear_all();
    for (const auto& [label, text] : app->counter_vars) {
        EXPECT_EQ(text->get(), label + ": 0");
        EXPECT_EQ(app->frequency_counts[label], 0);
    }
    EXPECT_EQ(app->log_text->toPlainText(), "");
    EXPECT_EQ(app->alert_text->toPlainText(), "");
    // Clearing concerns what is shown and counted. The calibration and the alert file on disk
    // outlast it, so the next frame counts from 1 at once.
    EXPECT_TRUE(app->calibrated);
    EXPECT_EQ(scratch.lines_of(ALERT_LOG_FILE).size(), 1u);

    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->counter_vars[SOLAR_LABEL]->get(), SOLAR_LABEL ": 1");
    // The heading went with the clearing and is not written again, so the first line of the panel
    // is now the new alert.
    EXPECT_EQ(testing::lines_of(app->alert_text).front().substr(0, std::string(SOLAR_LABEL).size()), SOLAR_LABEL);
}

// The tests hover by sending mouse moves straight to the figure. The window is shown and settled
// first, because turning a frequency into a pixel needs the axes' final size.
TEST_F(LiveFrame, PointerOverTheSpectrumReadsFrequencyMagnitudeAndBand) {
    show_settled({1344, 864});
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    QApplication::processEvents();
    const auto hover = [&](double freq) {
        const QPointF at(app->ax_spectrum->axis(QCPAxis::atBottom)->coordToPixel(freq),
                         app->ax_spectrum->rect().center().y());
        QMouseEvent move(QEvent::MouseMove, at, app->fig->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns only after the event has been handled, so the tooltip's text can be
        // read right after it.
        QApplication::sendEvent(app->fig, &move);
        return QToolTip::text().toStdString();
    };
    EXPECT_THAT(hover(300), HasSubstr("\nno band"));
    // The pointer stands on whole pixels: close up, a pixel is well under the
    // bins' spacing, so it can stand on the peak's bin.
    app->ax_spectrum->axis(QCPAxis::atBottom)->setRange(517, 539);
    const std::string on_peak = hover(527.6);
    EXPECT_THAT(on_peak, HasSubstr(" Hz \xC2\xB7 magnitude " + format_fixed(app->latest_peaks->front().mag, 0)));
    EXPECT_THAT(on_peak,
                HasSubstr("(bin 527.6 Hz)\n" SOLAR_LABEL "\nPeak 528.00 Hz \xC2\xB7 +0.0 \xC2\xA2 from " SOLAR_LABEL));

    // Drawn in dB, the readout gives the level drawn; with note names, the
    // note named is the peak's, wherever beside it the pointer stands.
    for (const char* view : {"view_decibels", "view_note_names"}) root->findChild<QAction*>(view)->trigger();
    ::testing::internal::CaptureStdout();
    app->process_frame(frame_of(tone_frame(528, 40)));
    ::testing::internal::GetCapturedStdout();
    // Narrowed again after the new frame, as the readings below also need pixels finer than the
    // bins: the 22 Hz shown hold only about eight of them.
    app->ax_spectrum->axis(QCPAxis::atBottom)->setRange(517, 539);
    const std::string in_db = hover(527.6);
    const std::string level = " Hz \xC2\xB7 level ";
    ASSERT_NE(in_db.find(level), std::string::npos) << in_db;
    // A sine of amplitude 40 against a full scale of 32768 lies at 20 * log10(40 / 32768), about
    // -58.3 dB. The tolerance of 1 dB leaves room for the tone falling between two bins.
    EXPECT_NEAR(std::stod(in_db.substr(in_db.find(level) + level.size())), 20 * std::log10(40 / 32768.0), 1.0) << in_db;
    EXPECT_THAT(in_db, HasSubstr(" dB FS (bin 527.6 Hz)"));
    // C5 is 523.25 Hz with A4 at 440, and the 528 Hz peak lies 15.6 cents above it. Read at the
    // pointer's own 526.3 Hz, the offset would be about 10.1 cents.
    EXPECT_THAT(hover(526.3), HasSubstr("\nPeak 528.00 Hz \xC2\xB7 +0.0 \xC2\xA2 from " SOLAR_LABEL
                                        "\nNote C5 +15.6 \xC2\xA2 (A4 = 440.0 Hz)"));
}

// Fixes the order within a frame: the peaks are stored, then the file is written, then the panel.
// A failing write therefore leaves the peaks in place and the heading as the panel's last line.
TEST_F(LiveFrame, UnwritableAlertLogEndsTheFrameBeforeThePanelLine) {
    std::filesystem::create_directory(ALERT_LOG_FILE);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(app->process_frame(frame_of(tone_frame(528, 40))), std::system_error);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(app->latest_peaks);
    EXPECT_EQ(app->latest_peaks->size(), 1u);
    EXPECT_EQ(last_panel_line(app->alert_text), "\xE2\x9A\xA1 Frequency Alert Log \xE2\x9A\xA1");
}

// What stands where the alert log file should be, and what it does to a line.
struct LogFault {
    std::string name;
    std::function<bool()> make;  // false: this machine cannot make it
    std::string reason;
    std::function<void()> mend;
};

// Each fault goes through the same round: make it, run two frames that fail, mend it, run one that
// succeeds. Two failures in a row give one message, and the next fault is told afresh, so a
// successful write must end the episode.
TEST_F(LiveFrame, AlertLogFaultsNeverBlockAndAreToldOncePerEpisode) {
    const std::filesystem::path full_dir = scratch.path() / "full";
    const std::vector<LogFault> faults{
        {"fifo", [] { return mkfifo(ALERT_LOG_FILE, 0644) == 0; }, "it is not a regular file",
         [] { std::filesystem::remove(ALERT_LOG_FILE); }},
        {"directory", [] { return std::filesystem::create_directory(ALERT_LOG_FILE); }, "Is a directory",
         [] { std::filesystem::remove(ALERT_LOG_FILE); }},
        {"full filesystem",
         [&] {
             // A tiny filesystem of its own, filled up, with the log file on it.
             std::filesystem::create_directory(full_dir);
             const std::string mount =
                 "mount -t tmpfs -o size=16k orvelune-full '" + full_dir.string() + "' 2>/dev/null";
             // Mounting needs privileges the test may not have; false then makes the loop report
             // this fault as a failure and go on.
             if (std::system(mount.c_str()) != 0) return false;
             // dd stops with an error once the filesystem is full, as it should.
             [[maybe_unused]] const int filled =
                 std::system(("dd if=/dev/zero of='" + (full_dir / "filler").string() + "' bs=4k 2>/dev/null").c_str());
             // The link stands at the usual name but leads onto the full filesystem. Mending
             // removes only the filler, so the log is then written through the same link.
             std::filesystem::create_symlink(full_dir / ALERT_LOG_FILE, ALERT_LOG_FILE);
             return true;
         },
         "No space left on device", [&] { std::filesystem::remove(full_dir / "filler"); }},
    };
    const std::vector<int16_t> frame = frame_of(tone_frame(528, 40));
    for (const LogFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Each fault starts with an empty message log and panel. The check for one message and the
        // check for an empty last panel line both depend on it.
        app->clear_all();
        if (!fault.make()) {
            ADD_FAILURE() << "cannot make a " << fault.name << " here";
            continue;
        }
        ::testing::internal::CaptureStdout();
        EXPECT_ANY_THROW(app->process_frame(frame));
        EXPECT_ANY_THROW(app->process_frame(frame));
        ::testing::internal::GetCapturedStdout();
        const std::vector<std::string> told = unstamped_lines(app->log_text);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_THAT(told[0], HasSubstr("Alerts are not being saved: "));
        EXPECT_THAT(told[0], HasSubstr(ALERT_LOG_FILE));
        EXPECT_THAT(told[0], HasSubstr(fault.reason));
        EXPECT_EQ(last_panel_line(app->alert_text), "");  // the frame ended before its panel line

        fault.mend();
        ::testing::internal::CaptureStdout();
        app->process_frame(frame);
        ::testing::internal::GetCapturedStdout();
        const std::vector<std::string> file = scratch.lines_of(ALERT_LOG_FILE);
        // Exactly one line also shows that the two failed frames left nothing behind to be written
        // late.
        ASSERT_EQ(file.size(), 1u);  // never part of a line from the failed ones
        EXPECT_THAT(file[0], HasSubstr(SOLAR_LABEL));
        EXPECT_THAT(last_panel_line(app->alert_text), HasSubstr(SOLAR_LABEL));
        // Frees the name for the next fault. For the full filesystem this removes the link, not
        // the file it leads to.
        std::filesystem::remove(ALERT_LOG_FILE);
    }
    // Unmounted so that the scratch directory can be deleted. The result is ignored because
    // nothing is mounted when the mount failed.
    [[maybe_unused]] const int unmounted = std::system(("umount '" + full_dir.string() + "' 2>/dev/null").c_str());
}

// This fixture opens no virtual room, so the program finds no input device. Both Start buttons
// must fail alike: one error line for each press, but a single dialog between them.
TEST_F(LiveFrame, StartWithoutDeviceReportsOnStandardErrorAndLogsNothing) {
    EXPECT_EQ(construction_output, "[AudioStream] No input device found.\n");
    ::testing::internal::CaptureStderr();
    registry_widget<QPushButton>(app->widgets, "start_btn")->click();
    registry_widget<QPushButton>(app->widgets, "start_button")->click();
    // Only the handler's lines: the dialog may bring the platform's own notes.
    std::istringstream errors(::testing::internal::GetCapturedStderr());
    std::vector<std::string> handler_lines;
    for (std::string line; std::getline(errors, line);) {
        if (line.rfind("Error in event handler: ", 0) == 0) handler_lines.push_back(line);
    }
    EXPECT_EQ(handler_lines, (std::vector<std::string>{"Error in event handler: No valid input device found.",
                                                       "Error in event handler: No valid input device found."}));
    EXPECT_FALSE(app->is_running);
    EXPECT_EQ(app->log_text->toPlainText(), "");
    auto* dialog = root->findChild<QMessageBox*>("start_failure");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(root->findChildren<QMessageBox*>().size(), 1);  // the second press reuses it
    EXPECT_EQ(dialog->text().toStdString(), "The microphone could not be opened.");
    EXPECT_THAT(
        dialog->informativeText().toStdString(),
        ::testing::StartsWith("The audio system said: No valid input device found.\n\nCheck that a microphone"));

    app->calibrate_silence();  // ignored while the loop is not running
    EXPECT_FALSE(app->calibration_in_progress);
    // Stop writes its line even though nothing was running, and it is the only line in the log,
    // which shows that the ignored calibration wrote none.
    app->stop_visualization();
    EXPECT_EQ(unstamped_lines(app->log_text), (std::vector<std::string>{"\xE2\x8F\xB9 Visualization stopped"}));
}

TEST_F(LiveFrame, FailedReadEndsTheChainButLeavesTheLoopFlagOn) {
    // The flag is set by hand and no stream is opened, so the first step of the loop fails in its
    // read.
    app->is_running = true;
    app->animate();
    // Long enough for a further step to run if one had been scheduled; a chain that went on would
    // log the error again.
    QTest::qWait(200);
    EXPECT_TRUE(app->is_running);
    EXPECT_EQ(unstamped_lines(app->log_text), (std::vector<std::string>{"Audio read error: Audio stream not open."}));
}

}  // namespace
}  // namespace orvelune
