// The main window on screens from 1280 x 720 to 3840 x 2160, each in a
// process of its own, since a screen's size is fixed when Qt starts.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRect>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/widgets/figure.h"
#include "support/app_fixture.h"
#include "support/scratch_dir.h"

namespace orvelune {
namespace {

// Width and height are the screen's real pixels and scale is Qt's factor, so 3840 x 2160 at scale
// 2 is laid out as 1920 x 1080.
struct Screen {
    int width;
    int height;
    int scale;
    bool maximized;
};

std::string name_of(const Screen& screen) {
    return std::to_string(screen.width) + "x" + std::to_string(screen.height) + " scale " +
           std::to_string(screen.scale) + (screen.maximized ? " maximised" : "");
}

using Probe = std::map<std::string, std::vector<double>>;

// Runs the window-fit probe on an offscreen screen of that size.
Probe probe(const Screen& screen, const std::filesystem::path& dir, const std::string& options = "") {
    const std::filesystem::path config = dir / "screen.json";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the probe starts and reads it. Each call writes the same file again.
    std::ofstream(config) << R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": )" << screen.width
                          << R"(, "height": )" << screen.height << R"(, "logicalDpi": 96}]})";
    // The probe runs in the scratch folder, so files it writes by relative names land there.
    // PULSE_SERVER names a socket that does not exist, which keeps the machine's sound server out
    // of the result, and standard error is dropped so that only the measurements are read.
    const std::string command =
        "cd '" + dir.string() + "' && env QT_QPA_PLATFORM=offscreen:configfile=" + config.string() +
        " QT_SCALE_FACTOR=" + std::to_string(screen.scale) + " PULSE_SERVER=unix:/nonexistent/orvelune " +
        WINDOW_FIT_PROBE + (screen.maximized ? " --maximized" : "") + " " + options + " 2>/dev/null";
    Probe found;
    FILE* out = popen(command.c_str(), "r");
    // A probe that cannot start gives an empty map, as does one that prints nothing, so the tests
    // first ask for a name they need.
    if (!out) return found;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out)) {
        std::istringstream line(buffer);
        std::string name;
        line >> name;
        // A line is one name without spaces and then its numbers: "window 0 0 1344 864" would give
        // four values under "window". Reading stops at the first word that is not a number, and a
        // name printed twice has its values joined in one list.
        for (double value; line >> value;) found[name].push_back(value);
    }
    pclose(out);
    return found;
}

// Expects the values in the order x, y, width, height. A missing name or too few values throws
// from at(), which GoogleTest reports as a failure of the test.
QRect rect(const Probe& found, const std::string& name) {
    const std::vector<double>& v = found.at(name);
    return QRect(int(v.at(0)), int(v.at(1)), int(v.at(2)), int(v.at(3)));
}

TEST(WindowFit, EveryScreenShowsTheWholeWindowAndReachesEveryWidget) {
    testing::ScratchDir scratch;
    for (const Screen& screen : {Screen{1280, 720, 1, false}, Screen{1366, 768, 1, false}, Screen{1920, 1080, 1, false},
                                 Screen{2560, 1440, 1, false}, Screen{3840, 2160, 2, false}, Screen{1280, 720, 1, true},
                                 Screen{1366, 768, 1, true}}) {
        SCOPED_TRACE(name_of(screen));
        const Probe found = probe(screen, scratch.path());
        // ASSERT leaves the test here, since the lookups below would throw on an empty map.
        ASSERT_TRUE(found.count("window")) << "the probe printed nothing";
        EXPECT_TRUE(rect(found, "available").contains(rect(found, "window")));
        EXPECT_EQ(found.at("grid_widgets").at(0), 27);
        EXPECT_EQ(found.at("grid_widgets_outside_page").at(0), 0);
        // Shows that the scale factor really reached the probe, so that the 3840 x 2160 case is
        // not measured at scale 1.
        EXPECT_EQ(found.at("figure_pixel_ratio").at(0), screen.scale);
        // From the start size on a 1920 x 1080 screen up, the whole grid is
        // in sight sideways.
        if (rect(found, "client").width() >= 1344) {
            EXPECT_LE(rect(found, "page").width(), rect(found, "viewport").width());
        }
    }
}

// Every other window opens inside the screen with all its buttons there;
// the review, 600 x 1000 where it fits, shrinks on a laptop; reports
// cascade.
TEST(WindowFit, EveryWindowOpensInsideTheScreenWithItsButtons) {
    testing::ScratchDir scratch;
    for (const Screen& screen :
         {Screen{1366, 768, 1, false}, Screen{1920, 1080, 1, false}, Screen{3840, 2160, 2, false}}) {
        SCOPED_TRACE(name_of(screen));
        const Probe found = probe(screen, scratch.path(), "--windows");
        ASSERT_TRUE(found.count("window_report_bell.wav")) << "the probe did not open every window";
        const QRect available = rect(found, "available");
        for (const char* name : {"review", "setup", "band_history", "report_bowl.wav", "report_bell.wav", "library"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(available.contains(rect(found, std::string("window_") + name)));
            EXPECT_EQ(found.at(std::string("buttons_outside_") + name).at(0), 0);
        }
        // Two reports opened at the same corner would hide one another.
        EXPECT_NE(rect(found, "window_report_bowl.wav").topLeft(), rect(found, "window_report_bell.wav").topLeft());
        const QRect review = rect(found, "window_review");
        // A client area 1000 high needs some room for the window's frame, so the full size is
        // asked for only from 1040 up. That covers 1920 x 1080, and 3840 x 2160 at scale 2, which
        // has the same logical height.
        if (available.height() >= 1040) {
            EXPECT_EQ(rect(found, "client_review").size(), QSize(600, 1000));
        }
        // On the 768-high screen the review cannot have its 1000, and has to take exactly the
        // height there is.
        if (available.height() < 1000) {
            EXPECT_EQ(review.height(), available.height());
        }
        // The library takes most of a large screen, and its Error column
        // stays in view beside a name longer than the screen is wide.
        EXPECT_GE(rect(found, "client_library").width(), std::min(available.width(), available.width() * 3 / 4));
        EXPECT_EQ(found.at("library_error_column_in_view").at(0), 1);
    }
}

TEST(WindowFit, MaximisedOnALaptopShowsFigureCountersAndFourAlertLinesAtOnce) {
    testing::ScratchDir scratch;
    const Probe found = probe({1366, 768, 1, true}, scratch.path());
    ASSERT_TRUE(found.count("viewport"));
    const QRect viewport = rect(found, "viewport");
    EXPECT_TRUE(viewport.contains(rect(found, "figure")));
    EXPECT_TRUE(viewport.contains(rect(found, "counter_box")));
    // Only the part of the panel inside the viewport counts. A panel wholly below the fold leaves
    // an empty rectangle of height 0, which fails the check.
    const QRect alerts = viewport.intersected(rect(found, "alert_panel"));
    EXPECT_GE(alerts.height(), 4 * found.at("alert_line_height").at(0));
}

TEST(WindowFit, HiDpiAtScaleTwoLaysOutAsItsLogicalScreen) {
    testing::ScratchDir scratch;
    const Probe full_hd = probe({1920, 1080, 1, false}, scratch.path());
    const Probe hidpi = probe({3840, 2160, 2, false}, scratch.path());
    ASSERT_TRUE(full_hd.count("page") && hidpi.count("page"));
    // Only the size is compared here, so the two windows may stand at different places; the page
    // and the figure below have to match in position too.
    EXPECT_EQ(rect(hidpi, "client").size(), rect(full_hd, "client").size());
    EXPECT_EQ(rect(hidpi, "page"), rect(full_hd, "page"));
    EXPECT_EQ(rect(hidpi, "figure"), rect(full_hd, "figure"));
    EXPECT_EQ(hidpi.at("screen_pixel_ratio").at(0), 2);
}

using FigureLayout = testing::AppFixture;

TEST_F(FigureLayout, AxesKeepTheirShareOfTheFigureAtAnySize) {
    // Two entries for each figure size, the waveform's axes and then the spectrum's, so even
    // indexes are waveforms and odd ones spectra.
    std::vector<QRectF> shares;
    for (const QSize size : {QSize(1152, 480), QSize(1600, 700), QSize(900, 400)}) {
        app->fig->resize(size);
        // The viewport is set directly because Qt holds back the resize event of a widget that is
        // not shown, and the layout would otherwise keep its old size.
        app->fig->setViewport(QRect(QPoint(0, 0), size));
        app->fig->replot();
        for (int axes = 0; axes < 2; ++axes) shares.push_back(app->fig->axes_share(axes));
    }
    for (size_t index = 2; index < shares.size(); ++index) {
        // index % 2 picks the same axes at the first size: index 3, the spectrum at 1600 x 700, is
        // compared with shares[1].
        const QRectF& first = shares[index % 2];
        const QRectF& other = shares[index];
        // The tolerances leave room for whole pixels: 0.003 of a width of 900 is 2.7 pixels, and
        // 0.005 of a height of 400 is 2.
        EXPECT_NEAR(other.left(), first.left(), 0.003) << index;
        EXPECT_NEAR(other.top(), first.top(), 0.005) << index;
        EXPECT_NEAR(other.width(), first.width(), 0.003) << index;
        EXPECT_NEAR(other.height(), first.height(), 0.005) << index;
    }
    // A tight fit at the figure's own size: the axes fill most of it, and the
    // spectrum lies right of the waveform with room for its tick labels.
    EXPECT_GT(shares[0].width(), 0.38);
    EXPECT_GT(shares[0].height(), 0.7);
    // At a width of 1152 the gap of 0.05 is at least 57 pixels.
    EXPECT_GT(shares[1].left(), shares[0].right() + 0.05);
}

TEST_F(FigureLayout, TickLabelsKeepTheirRoomOnASmallCanvas) {
    // The large canvas is laid out first, so that the small one is reached by shrinking. With
    // shares alone, a gap of 57 pixels at 1152 would become 19 at 380, so room for the labels has
    // to win over the share there.
    app->fig->setViewport(QRect(0, 0, 1152, 480));
    app->fig->replot();
    app->fig->setViewport(QRect(0, 0, 380, 150));
    app->fig->replot();
    // The room is measured in the font the axis really uses, with sample labels of six digits and
    // of a sign and four digits, so the test does not depend on which fonts are installed.
    const QFontMetrics labels(app->ax_spectrum->axis(QCPAxis::atLeft)->tickLabelFont());
    EXPECT_GT(app->ax_spectrum->rect().left() - app->ax_waveform->rect().right(), labels.horizontalAdvance("500000"));
    EXPECT_GT(app->ax_waveform->rect().left(), labels.horizontalAdvance("-4000"));
}

}  // namespace
}  // namespace orvelune
