#pragma once

#include <QString>
#include <QTextBlock>
#include <regex>
#include <string>
#include <vector>

#include "app/widgets/text_box.h"

namespace orvelune::testing {

inline std::vector<std::string> lines_of(const TextBox* box) {
    std::vector<std::string> lines;
    for (const QString& line : box->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
}

// The activity log's lines with their "HH:MM:SS - " stamps checked and cut off;
// unstamped lines (continuations, empty lines) are kept as they are.
inline std::vector<std::string> unstamped_lines(const TextBox* box) {
    static const std::regex stamp(R"(^\d\d:\d\d:\d\d - )");
    std::vector<std::string> lines;
    for (std::string line : lines_of(box)) lines.push_back(std::regex_replace(line, stamp, ""));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the end of the last line
    return lines;
}

// The foreground colour of the text of the block that holds `line`.
inline QColor color_of_line(const TextBox* box, const std::string& line) {
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().toStdString() == line) return block.begin().fragment().charFormat().foreground().color();
    }
    return QColor();
}

}  // namespace orvelune::testing
