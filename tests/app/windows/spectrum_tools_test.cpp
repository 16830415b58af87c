// Zoom and export around the spectrum: additions that leave the frame step's
// own output alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <fstream>

#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "core/detection/config.h"
#include "support/app_fixture.h"
#include "support/quiet_console.h"
#include "support/tones.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;

std::vector<int16_t> tone_frame(double freq, double amplitude) {
    // The extra millisecond is about 44 samples at 44100 a second. It keeps a length rounded down
    // from falling short, where resize would pad the end with zeros; instead resize only cuts.
    std::vector<int16_t> frame = testing::sine_samples(freq, amplitude, FRAME_SIZE / 44100.0 + 0.001);
    frame.resize(FRAME_SIZE);
    return frame;
}

class SpectrumTools : public testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        show_settled({1344, 864});
    }
    // Runs one frame through the app as the loop would, then handles the pending events, so that
    // the axes and plots have settled before a test reads them. The default amplitude of 40 is
    // very quiet beside a 16-bit full scale of 32767.
    void frame(double freq = 528, double amplitude = 40) {
        const testing::QuietConsole quiet;
        app->process_frame(tone_frame(freq, amplitude));
        QApplication::processEvents();
    }
    QCPRange frequency_range() const { return app->ax_spectrum->axis(QCPAxis::atBottom)->range(); }
    // Gives the place of a frequency in the figure's own pixels, halfway up the spectrum so that
    // it falls inside the plot. It uses the axis as it is now, so a point taken before a zoom or a
    // change of scale no longer marks the same frequency.
    QPointF at_frequency(double freq) const {
        return QPointF(app->ax_spectrum->axis(QCPAxis::atBottom)->coordToPixel(freq),
                       app->ax_spectrum->rect().center().y());
    }
};

TEST_F(SpectrumTools, WheelZoomsAroundThePointerAndTheZoomHoldsUntilADoubleClick) {
    frame();
    const QPointF pointer = at_frequency(528);
    // An angle delta of 120 is one notch of an ordinary mouse wheel, here turned away from the
    // user.
    QWheelEvent wheel(pointer, app->fig->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(app->fig, &wheel);
    const QCPRange zoomed = frequency_range();
    // The range before the notch is 0 to 1000 Hz, so one notch has to take off more than a tenth
    // of it.
    EXPECT_LT(zoomed.size(), 1000 * 0.9);
    EXPECT_LT(zoomed.lower, 528);
    EXPECT_GT(zoomed.upper, 528);
    EXPECT_NEAR(app->ax_spectrum->axis(QCPAxis::atBottom)->pixelToCoord(pointer.x()), 528, 1);  // stays put
    // Only the plot under the pointer zooms; the waveform beside it keeps its full frame.
    EXPECT_EQ(app->ax_waveform->axis(QCPAxis::atBottom)->range(), QCPRange(0, FRAME_SIZE));

    // A frame with a different tone redraws the spectrum, and must not bring the full range back.
    frame(741);
    EXPECT_EQ(frequency_range(), zoomed);

    QMouseEvent twice(QEvent::MouseButtonDblClick, pointer, app->fig->mapToGlobal(pointer), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->fig, &twice);
    EXPECT_EQ(frequency_range(), QCPRange(0, 1000));
    // One more frame shows that the reset lasts and that the old zoom was not kept to be applied
    // again.
    frame();
    EXPECT_EQ(frequency_range(), QCPRange(0, 1000));
}

TEST_F(SpectrumTools, PointerReadsThePeakBetweenBinsInCentsFromItsBand) {
    // Bins lie 44100 / 16384 = 2.69 Hz apart, so 528.3 Hz falls between bin 196 at 527.56 and bin
    // 197 at 530.26. A readout of 528.30 therefore has to be worked out between bins. Its distance
    // from 528 Hz is 1200 x log2(528.3 / 528) = 0.98, shown as +1.0 cents.
    frame(528.3, 40);
    const QPointF at = at_frequency(527.6);
    QMouseEvent move(QEvent::MouseMove, at, app->fig->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(app->fig, &move);
    EXPECT_THAT(QToolTip::text().toStdString(), HasSubstr("\nPeak 528.30 Hz \xC2\xB7 +1.0 \xC2\xA2 from " SOLAR_LABEL));

    // On the flank of a loud tone there is no peak to name, only the level
    // under the pointer.
    frame(528, 16000);
    for (const double flank : {560.0, 600.0, 676.6}) {
        const QPointF there = at_frequency(flank);
        QMouseEvent over(QEvent::MouseMove, there, app->fig->mapToGlobal(there), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(app->fig, &over);
        // The level readout has to be there as well; without this check an empty tooltip would
        // pass the one below.
        EXPECT_THAT(QToolTip::text().toStdString(), HasSubstr(" Hz \xC2\xB7 ")) << flank;
        EXPECT_EQ(QToolTip::text().toStdString().find("Peak"), std::string::npos) << flank;
    }
}

// Each view changes what is drawn and nothing that detection reads: the
// peaks, the adjusted magnitudes and the alert panel of a scripted run are
// the same with every view on.
TEST_F(SpectrumTools, ViewsChangeOnlyTheDrawing) {
    // The order matters for the peak hold: the loud 963 Hz frame comes before a quieter last frame
    // with no tone there, so the held line has something to stay above. The 440 Hz tone in the
    // last frame serves the note readout.
    const std::vector<std::vector<int16_t>> script = {
        tone_frame(528, 8000), testing::tone_frame({{396, 5000}, {741, 3000}}), tone_frame(963, 20000),
        testing::tone_frame({{440, 6000}, {660, 3000}, {880, 2000}})};
    struct Heard {
        std::vector<std::vector<std::string>> peaks;
        std::vector<std::vector<double>> magnitudes;
        std::string alerts;
    };
    // Plays the script from a cleared app and gathers what detection left after each frame.
    // Without the clearing, the second run would start from the first one's state and the two
    // could not be compared.
    const auto run = [&] {
        Heard heard;
        app->clear_all();
        for (const std::vector<int16_t>& samples : script) {
            const testing::QuietConsole quiet;
            app->process_frame(samples);
            std::vector<std::string> peaks;
            for (const DetectedPeak& peak : *app->latest_peaks) {
                // Each peak becomes one string, so that whole runs compare with ==. to_string
                // keeps six decimals, while the magnitudes further down are compared as exact
                // doubles.
                peaks.push_back(peak.label + " " + std::to_string(peak.freq) + " " + std::to_string(peak.mag));
            }
            heard.peaks.push_back(peaks);
            heard.magnitudes.push_back(*app->latest_fft_mags);
        }
        heard.alerts = app->alert_text->toPlainText().toStdString();
        return heard;
    };
    QCPAxis* x = app->ax_spectrum->axis(QCPAxis::atBottom);
    QCPAxis* y = app->ax_spectrum->axis(QCPAxis::atLeft);
    // This run has to come before the views are switched on, since it gives both the results to
    // compare with and the vertical range expected again at the end.
    const Heard plain = run();
    const QCPRange plain_y = y->range();
    EXPECT_EQ(app->ax_spectrum->graphs().size(), 1);
    EXPECT_EQ(x->scaleType(), QCPAxis::stLinear);

    const char* views[] = {"view_decibels", "view_log_axis", "view_note_names", "view_peak_hold", "view_averaging"};
    // setChecked emits toggled but not triggered, so a view has to follow its action's checked
    // state to take effect here.
    for (const char* view : views) root->findChild<QAction*>(view)->setChecked(true);
    const Heard viewed = run();
    EXPECT_EQ(viewed.peaks, plain.peaks);
    EXPECT_EQ(viewed.magnitudes, plain.magnitudes);
    EXPECT_EQ(viewed.alerts, plain.alerts);
    // Two empty panels would be equal too, so the script must have raised at least one alert for
    // the comparison to mean something.
    EXPECT_FALSE(plain.alerts.empty());

    // dB with no ceiling, a log axis named by notes, a held line beside the
    // averaged one.
    EXPECT_EQ(y->range().lower, -120.0);
    EXPECT_LT(y->range().upper, 10.0);
    EXPECT_EQ(x->scaleType(), QCPAxis::stLogarithmic);
    // The cast gives a null pointer unless the axis carries a text ticker, so it also tells
    // whether notes or plain numbers label the axis.
    const auto notes = x->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->ticks().values().contains("C5")) << "octaves marked on the wide log axis";
    ASSERT_EQ(app->ax_spectrum->graphs().size(), 2);
    const QCPGraphDataContainer& drawn = *app->ax_spectrum->graphs()[0]->data();
    const QCPGraphDataContainer& held = *app->ax_spectrum->graphs()[1]->data();
    bool held_above = false;
    // Both lines are walked with one index, the same bin in each. The held line may not drop below
    // the drawn one at any bin, and at one bin or more it has to be over 1 dB higher, or a hold
    // that merely copied the drawn line would pass.
    for (int k = 0; k < drawn.size(); ++k) {
        EXPECT_GE(held.at(k)->value, drawn.at(k)->value);
        held_above = held_above || held.at(k)->value > drawn.at(k)->value + 1;
    }
    EXPECT_TRUE(held_above) << "the louder frames before are held";
    // The point is worked out only now, because the logarithmic axis puts 440 Hz at another pixel
    // than the linear one did.
    const QPointF at = at_frequency(440);
    QMouseEvent move(QEvent::MouseMove, at, app->fig->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(app->fig, &move);
    EXPECT_THAT(QToolTip::text().toStdString(), HasSubstr("\nNote A4 "));

    for (const char* view : views) root->findChild<QAction*>(view)->setChecked(false);
    // The same script ends on the same last frame, so the vertical range can be compared with the
    // plain run's exactly.
    run();
    EXPECT_EQ(y->range(), plain_y);
    EXPECT_EQ(x->scaleType(), QCPAxis::stLinear);
    EXPECT_FALSE(x->ticker().dynamicCast<QCPAxisTickerText>());
    EXPECT_EQ(app->ax_spectrum->graphs().size(), 1);
}

TEST_F(SpectrumTools, SavesTheLastFrameAsCsvAndThePlotsAsPng) {
    // The export writes the last frame processed, so there has to be one first.
    frame();
    const std::string csv = (scratch.path() / "spectrum.csv").string();
    ASSERT_TRUE(app->exports.save_spectrum_csv(csv));
    std::ifstream file(csv);
    std::string header, first, second;
    std::getline(file, header);
    std::getline(file, first);
    std::getline(file, second);
    EXPECT_EQ(header, "frequency_hz,magnitude,adjusted_magnitude");
    EXPECT_THAT(first, ::testing::StartsWith("0,"));
    // Row k holds the frequency k x 44100 / 16384, so the second row is one bin width,
    // 2.691650390625 Hz.
    EXPECT_THAT(second, ::testing::StartsWith("2.691650390625,"));
    // The count starts at 2 for the two rows already read, and the header is left out. With 8192
    // rows the last one is 8191 x 2.69 = 22047.3 Hz, one bin below half the sample rate.
    int rows = 2;
    for (std::string line; std::getline(file, line);) ++rows;
    EXPECT_EQ(rows, FRAME_SIZE / 2);

    const std::string png = (scratch.path() / "plots.png").string();
    ASSERT_TRUE(app->exports.save_plots_png(png));
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    // Large enough to read in a document, whatever the window's size.
    EXPECT_GE(image.width(), 1600);
    EXPECT_GE(image.height(), 900);
    EXPECT_GE(image.width(), app->fig->width());
    // A title above the plots and a label below the lower one, drawn on the
    // figure's background: rows of text at the top and the bottom, where a
    // bare plot has only background.
    const auto text_in_rows = [&image](int from, int to) {
        const QRgb background = image.pixel(0, 0);
        int differing = 0;
        for (int y = from; y < to; ++y) {
            for (int x = 0; x < image.width(); ++x) differing += image.pixel(x, y) != background;
        }
        return differing;
    };
    EXPECT_GT(text_in_rows(0, 40), 100) << "the title";
    EXPECT_GT(text_in_rows(image.height() - 40, image.height()), 100) << "the lower axes' label";
}

TEST_F(SpectrumTools, AnUnwritablePlaceGivesAMessageAndNoFile) {
    frame();
    EXPECT_FALSE(app->exports.has_review());
    // A missing folder makes the write fail for every user, while a folder without write
    // permission would not stop root.
    const std::filesystem::path nowhere = scratch.path() / "no such folder";
    EXPECT_FALSE(app->exports.save_spectrum_csv((nowhere / "spectrum.csv").string()));
    // The save call has already returned while the box still exists as a child of the window, so
    // the message must be shown without blocking the caller.
    auto* message = root->findChild<QMessageBox*>("save_failed");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text().toStdString(), "The file could not be saved.");
    EXPECT_THAT(message->informativeText().toStdString(),
                ::testing::StartsWith("Cannot write " + (nowhere / "spectrum.csv").string() + ": No such file"));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // This folder can be written to, so the refusal comes from the lack of a review and not from
    // the path.
    EXPECT_FALSE(app->exports.save_review_text((scratch.path() / "review.txt").string()));  // no review yet
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "review.txt"));
}

}  // namespace
}  // namespace orvelune
