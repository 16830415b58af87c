#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/report/library_summary.h"

class QWidget;

namespace orvelune {

// One window for the recordings of a folder: a row each with the summary's
// columns (the file by its path below the folder), sortable by any of them
// and filtered by that path as one types; double-clicking a row, or Enter on
// it, calls `open_report` with its file, and "Save table…" writes the table
// as CSV.
QWidget* open_library_window(QWidget* root, const std::string& folder, const std::vector<LibraryRow>& rows,
                             std::function<void(const std::string& file)> open_report);

}  // namespace orvelune
