#pragma once

#include <string>

namespace orvelune {

inline constexpr const char* ACTIVITY_STAMP_FORMAT = "%H:%M:%S";

// "{label}: {freq} Hz (Mag: {mag})", frequency with 1 decimal, magnitude with 0.
std::string format_alert_panel_line(const std::string& label, double frequency, double magnitude);

// "{stamp} - {message}"; a multi-line message keeps its later lines unstamped.
std::string format_activity_line(const std::string& stamp, const std::string& message);

}  // namespace orvelune
