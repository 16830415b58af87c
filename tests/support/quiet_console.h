#pragma once

#include <iostream>
#include <sstream>

namespace orvelune::testing {

// Swallows the program's console lines while it lives; the test framework's
// own reports still reach the terminal.
class QuietConsole {
public:
    QuietConsole() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(old_); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    std::ostringstream sink_;
    std::streambuf* old_;
};

}  // namespace orvelune::testing
