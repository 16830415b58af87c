#include "core/util/diagnostics.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "core/review/energy_balance.h"

namespace orvelune {
namespace {

// The debug lines of an operation given no stream of its own follow the sink
// set at the time of the call: standard output by default, another sink
// while one is set, standard output again once it is taken back.
TEST(Diagnostics, LinesGoWhereTheSinkIsAtTheTimeOfTheCall) {
    const std::vector<DetectedPeak> peaks = {{528.0, 400000.0, "528 Hz \u2013 Solar Plexus Chakra (3rd)", "yellow"}};
    std::ostringstream standard_output;
    std::streambuf* const console = std::cout.rdbuf(standard_output.rdbuf());
    analyze_chakra_energy_balance(peaks);
    const std::string by_default = standard_output.str();

    std::ostringstream sink;
    EXPECT_EQ(set_diagnostics(&sink), nullptr);
    analyze_chakra_energy_balance(peaks);
    EXPECT_EQ(set_diagnostics(nullptr), &sink);
    const std::string while_set = standard_output.str();
    analyze_chakra_energy_balance(peaks);
    std::cout.rdbuf(console);

    EXPECT_NE(by_default.find("Balance score: "), std::string::npos) << by_default;
    EXPECT_EQ(sink.str(), by_default);
    EXPECT_EQ(while_set, by_default);
    EXPECT_EQ(standard_output.str(), by_default + by_default);
}

}  // namespace
}  // namespace orvelune
