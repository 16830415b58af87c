/*
 * Builds log and alert texts by plain joining; numbers go through format_fixed, while labels,
 * stamps and messages are put in unchanged.
 */
#include "core/live/log_lines.h"

#include "core/util/number_format.h"

namespace orvelune {

std::string format_alert_panel_line(const std::string& label, double frequency, double magnitude) {
    return label + ": " + format_fixed(frequency, 1) + " Hz (Mag: " + format_fixed(magnitude, 0) + ")";
}

std::string format_activity_line(const std::string& stamp, const std::string& message) {
    return stamp + " - " + message;
}

}  // namespace orvelune
