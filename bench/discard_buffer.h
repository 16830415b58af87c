#pragma once

#include <streambuf>

namespace orvelune::bench {

// A stream buffer that drops what it is given, so diagnostics are formatted
// but not printed.
class DiscardBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace orvelune::bench
