/*
 * Tests making arbitrary file names fit for three outputs: a terminal, a CSV field and JSON. Names
 * are treated as bytes, since they may hold control characters or invalid UTF-8.
 */
#include "core/util/text_util.h"

#include <gtest/gtest.h>

#include <string>

namespace orvelune {
namespace {

TEST(TerminalText, ControlCharactersAndStrayBytesAreEscapedAsLsDoes) {
    // The csi name is split into two literals because a hex escape takes in every hex digit that
    // follows, and the 2 would join \x9b.
    const std::pair<std::string, std::string> cases[] = {
        {"track 01 – Om.flac", "track 01 – Om.flac"},  // printable UTF-8 as it is
        {"a\x1b[2Jb.wav", "a\\e[2Jb.wav"},
        {"\x1b]52;c;aGk=\x07.wav", "\\e]52;c;aGk=\\a.wav"},  // OSC 52 to the clipboard
        {"x.wav\norvelune: forged.wav: Permission denied", "x.wav\\norvelune: forged.wav: Permission denied"},
        {"cr\r.wav", "cr\\r.wav"},
        {"tab\t\b\v\f", "tab\\t\\b\\v\\f"},
        {"del\x7f", "del\\x7f"},
        {"nul\x01", "nul\\x01"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},  // C1 CSI in UTF-8
        {"latin1 caf\xe9.wav", "latin1 caf\\xe9.wav"},
        {"back\\slash", "back\\\\slash"},  // so that no two names show alike
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(terminal_text(name), shown) << shown;
        for (const char c : terminal_text(name)) {
            // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be
            // negative and fail the check against 0x20.
            const unsigned char byte = static_cast<unsigned char>(c);
            EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "a raw control byte in " << shown;
        }
    }
}

TEST(CsvField, FormulasAreDefusedAndNumbersAndPlainTextKept) {
    // The apostrophe goes in before the quoting: @SUM(1,2).wav becomes '@SUM(1,2).wav, and its
    // comma then puts quotes around the whole. A tab gets only the apostrophe, a carriage return
    // both.
    const std::pair<std::string, std::string> cases[] = {
        {"=1+2.wav", "'=1+2.wav"},
        {"@SUM(1,2).wav", "\"'@SUM(1,2).wav\""},
        {"+cmd.wav", "'+cmd.wav"},
        {"-2+3.wav", "'-2+3.wav"},
        {"\tx.wav", "'\tx.wav"},
        {"\rx.wav", "\"'\rx.wav\""},
        {"-", "-"},  // standard input
        {"a=b.wav", "a=b.wav"},
        {"plain.wav", "plain.wav"},
        {"with, comma", "\"with, comma\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

TEST(IsUtf8, TellsNamesThatJsonCannotKeepAsTheyAre) {
    EXPECT_TRUE(is_utf8("Ünïcode – 528 Hz.flac"));
    EXPECT_TRUE(is_utf8(""));
    EXPECT_FALSE(is_utf8("caf\xe9.wav"));
    // A lead byte with its continuation byte cut off.
    EXPECT_FALSE(is_utf8("\xc3"));
    EXPECT_FALSE(is_utf8("\xed\xa0\x80"));  // a surrogate
}

}  // namespace
}  // namespace orvelune
