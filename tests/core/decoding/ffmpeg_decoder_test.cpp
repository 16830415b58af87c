// Recordings that FFmpeg's libraries read beside libsndfile, made here with
// ffmpeg's own encoders: one 528 Hz tone each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "core/analyze/command_runs.h"
#include "core/decoding/audio_file_reader.h"
#include "core/decoding/decoding_process.h"
#include "core/recording/recording_analysis.h"
#include "core/util/number_format.h"
#include "support/loopback_listener.h"
#include "support/scratch_dir.h"

namespace orvelune {
namespace {

using testing::ScratchDir;

struct Made {
    const char* name;
    const char* encoding;  // ffmpeg's words after the inputs
    bool video;
    const char* format;  // how the reader names it, in part
};

const Made MADE[] = {
    {"aac.m4a", "-c:a aac -b:a 128k", false, "AAC"},
    {"alac.m4a", "-c:a alac", false, "ALAC"},
    {"wma.wma", "-c:a wmav2 -b:a 128k", false, "Windows Media Audio"},
    {"wavpack.wv", "-c:a wavpack", false, "WavPack"},
    {"ac3.ac3", "-c:a ac3", false, "ATSC A/52A (AC-3)"},
    {"raw.aac", "-c:a aac -b:a 128k", false, "ADTS AAC"},
    {"film.mp4", "-c:v mpeg4 -c:a aac -shortest", true, "QuickTime / MOV"},
    {"film.mkv", "-c:v mpeg4 -c:a ac3 -shortest", true, "Matroska"},
    {"film.webm", "-c:v libvpx -c:a libopus -shortest", true, "WebM"},
};

std::string make(const ScratchDir& dir, const Made& made, double seconds = 4.0) {
    const std::string path = (dir.path() / made.name).string();
    const std::string length = std::to_string(seconds);
    std::string command = "ffmpeg -nostdin -loglevel error -y ";
    if (made.video) command += "-f lavfi -i testsrc=duration=" + length + ":size=96x64:rate=10 ";
    command += "-f lavfi -i sine=frequency=528:sample_rate=44100:duration=" + length + " -ac 2 " + made.encoding +
               " '" + path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
    return path;
}

std::string write_bytes(const ScratchDir& dir, const std::string& name, const std::string& content) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TEST(FfmpegDecoder, EveryFormatAndEveryVideosSoundGivesItsTone) {
    ScratchDir dir;
    for (const Made& made : MADE) {
        SCOPED_TRACE(made.name);
        const RecordingAnalysis analysis = analyze_recording(make(dir, made));
        EXPECT_NE(analysis.info.format.find(made.format), std::string::npos) << analysis.info.format;
        EXPECT_NEAR(analysis.info.duration_s, 4.0, 0.1);
        EXPECT_EQ(analysis.info.warning, "");
        ASSERT_FALSE(analysis.tones.empty());
        EXPECT_NEAR(analysis.tones[0].freq_hz, 528.0, 0.1);
    }
}

TEST(FfmpegDecoder, AFolderOfThemGivesOneSummaryRowEach) {
    ScratchDir dir;
    for (const Made& made : MADE) make(dir, made, 2.0);
    std::ofstream((dir.path() / "cover.jpg").string()) << "not sound";
    const testing::CommandRun result = testing::run({"analyze", "--format", "summary-csv", "-v", dir.path().string()});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> rows = testing::lines_of(result.out);
    ASSERT_EQ(rows.size(), std::size(MADE) + 1) << result.out;
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i].find(",528,"), std::string::npos) << rows[i];
    // Only what no decoder reads is "not audio".
    EXPECT_EQ(result.err, "orvelune: " + (dir.path() / "cover.jpg").string() + ": not audio, skipped\n");
}

TEST(FfmpegDecoder, BrokenFilesAreRefusedOrSaidToBeCut) {
    ScratchDir dir;
    const std::string whole = make(dir, MADE[0], 10.0);
    std::ifstream in(whole, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto write = [&](const std::string& name, const std::string& content) {
        return write_bytes(dir, name, content);
    };
    const struct {
        std::string path;
        std::string error;
    } refused[] = {
        {write("empty.m4a", ""), "the file is empty"},
        {write("text.m4a", "a shopping list\n"), "Format not recognised."},
        {write("head.m4a", bytes.str().substr(0, 600)), "Format not recognised."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        try {
            AudioFileReader reader(r.path);
            ADD_FAILURE() << "read as " << reader.info().format;
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.what(), r.error);
        }
    }
    const std::string silent_film = (dir.path() / "silent.mp4").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:size=96x64:rate=10 "
                           "-c:v mpeg4 '" +
                           silent_film + "'")
                              .c_str()),
              0);
    EXPECT_THROW(
        {
            try {
                AudioFileReader reader(silent_film);
            } catch (const AudioFileError& error) {
                EXPECT_STREQ(error.what(), "no audio stream");
                throw;
            }
        },
        AudioFileError);

    // With its index first, an MP4 cut short says how long it should be.
    const std::string indexed = (dir.path() / "indexed.m4a").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=528:duration=15 -c:a aac "
                           "-movflags +faststart '" +
                           indexed + "'")
                              .c_str()),
              0);
    std::ifstream indexed_in(indexed, std::ios::binary);
    std::stringstream indexed_bytes;
    indexed_bytes << indexed_in.rdbuf();
    const RecordingAnalysis short_mp4 = analyze_recording(write("short.m4a", indexed_bytes.str().substr(0, 80000)));
    EXPECT_EQ(short_mp4.info.warning.rfind("truncated: ", 0), 0u) << short_mp4.info.warning;
    EXPECT_NE(short_mp4.info.warning.find(" of 0:15.00 could be read"), std::string::npos) << short_mp4.info.warning;
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Streams that tell no length of their own, cut in the middle of a frame as
// a download is: what is there is read, and said to be cut, not damaged.
TEST(FfmpegDecoder, AStreamCutInAFrameIsSaidToBeCut) {
    ScratchDir dir;
    const Made streams[] = {
        {"raw.aac", "-c:a aac -b:a 128k", false, "ADTS AAC"},
        {"plain.ac3", "-c:a ac3", false, "AC-3"},
        {"plain.eac3", "-c:a eac3", false, "E-AC-3"},
        {"no-length.mp3", "-c:a libmp3lame -write_xing 0", false, "MPEG"},
        {"layer2.mp2", "-c:a mp2", false, "MPEG"},
        {"plain.wma", "-c:a wmav2", false, "Windows Media"},
    };
    for (const Made& stream : streams) {
        SCOPED_TRACE(stream.name);
        const std::string whole = bytes_of(make(dir, stream, 10.0));
        const std::string name = std::string("cut-") + stream.name;
        const RecordingAnalysis cut = analyze_recording(write_bytes(dir, name, whole.substr(0, whole.size() * 3 / 5)));
        EXPECT_EQ(cut.info.warning, "truncated: " + clock_text(cut.info.duration_s) + " could be read");
        EXPECT_NEAR(cut.info.duration_s, 6.0, 0.6);
        ASSERT_FALSE(cut.tones.empty());
        EXPECT_NEAR(cut.tones[0].freq_hz, 528.0, 0.1);
    }
}

// A download that stopped early leaves its file at full size with the rest
// unwritten: 3 s of sound, then 2 GiB of zeros on no disk space. The sound is
// read and said to be cut, without the zeros being gathered in the search for
// a next frame (which took the decoder past its 1 GiB) or walked byte by byte.
TEST(FfmpegDecoder, ASparseFileIsItsSoundSaidToBeCut) {
    ScratchDir dir;
    const Made streams[] = {
        {"sparse.ac3", "-c:a ac3", false, "AC-3"},
        {"sparse.eac3", "-c:a eac3", false, "E-AC-3"},
        {"sparse.aac", "-c:a aac", false, "ADTS AAC"},
        {"sparse.wv", "-c:a wavpack", false, "WavPack"},
        {"sparse.mp3", "-c:a libmp3lame -write_xing 0", false, "MPEG"},
    };
    for (const Made& stream : streams) {
        SCOPED_TRACE(stream.name);
        const std::string path = make(dir, stream, 3.0);
        ASSERT_EQ(truncate(path.c_str(), off_t(2) << 30), 0);
        const RecordingAnalysis sparse = analyze_recording(path);
        EXPECT_EQ(sparse.info.warning, "truncated: " + clock_text(sparse.info.duration_s) + " could be read");
        EXPECT_NEAR(sparse.info.duration_s, 3.0, 0.1);
        ASSERT_FALSE(sparse.tones.empty());
        EXPECT_NEAR(sparse.tones[0].freq_hz, 528.0, 0.1);
    }
}

// Bytes changed at 3, 5 and 7 s of 10 s in formats that check their data:
// three damaged packets are said, the first where it lies, the rest is read
// at its time (silence where a packet was refused), and the run fails.
TEST(FfmpegDecoder, DamageIsCountedAndTheRestIsReadAtItsTime) {
    ScratchDir dir;
    const struct {
        Made made;
        double length_within;  // a raw stream's damaged sync loses its frames
    } checked[] = {
        {{"ac3.ac3", "-c:a ac3", false, "AC-3"}, 0.2},
        {{"eac3.eac3", "-c:a eac3", false, "E-AC-3"}, 0.2},
        {{"wavpack.wv", "-c:a wavpack", false, "WavPack"}, 0.02},
        {{"vorbis.ogg", "-c:a libvorbis", false, "Ogg"}, 0.02},
        {{"opus.opus", "-c:a libopus", false, "Ogg"}, 0.02},
    };
    for (const auto& c : checked) {
        SCOPED_TRACE(c.made.name);
        std::string bytes = bytes_of(make(dir, c.made, 10.0));
        // A byte in three packets apart (Ogg: pages of sound, after the two
        // of its headers), at 3, 5 and 7 s.
        std::vector<size_t> pages;
        for (size_t at = bytes.find("OggS", 1); at != std::string::npos; at = bytes.find("OggS", at + 1)) {
            pages.push_back(at);
        }
        if (!pages.empty()) pages.erase(pages.begin());
        for (const double at : {0.3, 0.5, 0.7}) {
            const size_t where =
                pages.size() > 8 ? pages[size_t(double(pages.size()) * at)] + 200 : size_t(double(bytes.size()) * at);
            bytes[where] ^= 0x55;
        }
        const std::string path = write_bytes(dir, std::string("damaged-") + c.made.name, bytes);
        const RecordingAnalysis analysis = analyze_recording(path);
        const std::string said = "damaged: 3 packets could not be decoded, the first at ";
        ASSERT_EQ(analysis.info.warning.rfind(said, 0), 0u) << analysis.info.warning;
        EXPECT_NEAR(std::stod(analysis.info.warning.substr(said.size() + 2)), 3.0, 1.2) << analysis.info.warning;
        EXPECT_NEAR(analysis.info.duration_s, 10.0, c.length_within);
        ASSERT_FALSE(analysis.tones.empty());
        EXPECT_NEAR(analysis.tones[0].freq_hz, 528.0, 0.1);
        EXPECT_GT(analysis.tones[0].share, 0.6);  // what was lost is silence
    }
    const testing::CommandRun run =
        testing::run({"analyze", "--format", "summary-csv", (dir.path() / "damaged-wavpack.wv").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(": damaged: 3 packets could not be decoded, the first at 0:0"), std::string::npos)
        << run.err;
}

// What no recording declares is an error row, whichever library reads it:
// Matroska's float rate beyond an int, which FFmpeg would replace by 8 kHz.
TEST(FfmpegDecoder, ARateNoRecordingHasIsRefused) {
    ScratchDir dir;
    std::string bytes = bytes_of(make(dir, {"pcm.mka", "-c:a pcm_s16le", false, "Matroska"}, 1.0));
    // SamplingFrequency (0xB5), an 8-byte big-endian double: 44100 to 1e19.
    const auto big_endian = [](double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        std::string text(8, '\0');
        for (int i = 0; i < 8; ++i) text[size_t(i)] = char((bits >> (56 - 8 * i)) & 0xff);
        return text;
    };
    const size_t at = bytes.find("\xb5\x88" + big_endian(44100.0));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 2, 8, big_endian(1e19));
    try {
        AudioFileReader reader(write_bytes(dir, "huge.mka", bytes));
        ADD_FAILURE() << "read at " << reader.info().sample_rate << " Hz";
    } catch (const AudioFileError& error) {
        EXPECT_STREQ(error.what(), "it declares a sample rate of 10000000000000000000 Hz");
    }
}

// Reads `path` as a recording on a thread of its own; what went wrong, or
// "" when it was read. A read still waiting after 30 s fails the test and is
// left behind; a FIFO it waits on is let go by opening its writing end.
std::string read_error(const std::string& path, const std::string& fifo) {
    auto told = std::make_shared<std::promise<std::string>>();
    std::future<std::string> error = told->get_future();
    std::thread([path, told] {
        try {
            analyze_recording(path);
            told->set_value("");
        } catch (const AudioFileError& error) {
            told->set_value(error.what());
        }
    }).detach();
    if (error.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return error.get();
    ADD_FAILURE() << path << " is still being read after 30 s";
    const int end = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (end >= 0) close(end);
    return "still reading";
}

// Files that name other sources (a playlist of web segments and of a file
// elsewhere, a DASH manifest, concat lists, an SDP file's RTP stream), saved
// under audio names as a download might be: each is said to be a playlist,
// and nothing they name is opened or connected to. The "other" files are
// FIFOs, which would hold any reader that opened them.
TEST(FfmpegDecoder, AFileIsReadFromItsOwnBytesAloneNothingItNamesIsOpened) {
    ScratchDir dir;
    const testing::LoopbackListener web;
    const std::string fifo = (dir.path() / "other.wav").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(web.port());
    const auto write = [&](const std::string& name, const std::string& content) {
        return write_bytes(dir, name, content);
    };
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {write("Track 01.m4a", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + url + "/seg.ts\n#EXTINF:10,\n" +
                                   fifo + "\n#EXT-X-ENDLIST\n"),
         "a playlist, not a recording"},
        {write("manifest.mp4",
               "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
               "type=\"static\" mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" "
               "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period><AdaptationSet "
               "mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\"><BaseURL>" +
                   url + "/audio.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n"),
         "a playlist, not a recording"},
        {write("list.mp4", "ffconcat version 1.0\nfile other.wav\n"), "a playlist, not a recording"},
        {write("fifo list.mp4", "ffconcat version 1.0\nfile " + fifo + "\n"), "a playlist, not a recording"},
        {write("stream.mp4",
               "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=stream\nc=IN IP4 127.0.0.1\nt=0 0\n"
               "m=audio 5004 RTP/AVP 97\na=rtpmap:97 L16/44100/1\n"),
         "a playlist, not a recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(read_error(c.path, fifo), c.error);
    }
    EXPECT_FALSE(web.connected()) << "a file made a connection";

    // The command line tells each as a failed file and goes on to the next.
    const std::string tone = write("tone.mp4", "");
    std::filesystem::remove(tone);
    make(dir, {"tone.m4a", "-c:a aac -b:a 128k", false, "AAC"}, 2.0);
    std::filesystem::remove(fifo);
    const testing::CommandRun result = testing::run({"analyze", "--format", "summary-csv", dir.path().string()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("list.mp4: a playlist, not a recording"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("tone.m4a"), std::string::npos) << result.out;
}

// Tags after the sound, as taggers leave them on WavPack, Monkey's Audio and
// raw streams: an APEv2 tag (items, then a 32-byte footer), an ID3v1 tag
// (the last 128 bytes), or both. The file is whole, all its sound read.
TEST(FfmpegDecoder, TagsAfterTheSoundAreNoDamage) {
    ScratchDir dir;
    const std::string plain = make(dir, {"plain.wv", "-c:a wavpack", false, "WavPack"}, 10.0);
    std::ifstream in(plain, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto le32 = [](uint32_t value) {
        std::string text(4, '\0');
        for (int i = 0; i < 4; ++i) text[size_t(i)] = char((value >> (8 * i)) & 0xff);
        return text;
    };
    const std::string item = le32(4) + le32(0) + "Title" + std::string(1, '\0') + "Tone";
    const std::string ape =
        item + "APETAGEX" + le32(2000) + le32(uint32_t(item.size() + 32)) + le32(1) + le32(0) + std::string(8, '\0');
    std::string id3 = "TAG" + std::string("A tone").append(24, '\0') + std::string(60, '\0') + "2026" +
                      std::string(30, '\0') + std::string(1, '\x0c');
    ASSERT_EQ(id3.size(), 128u);
    const struct {
        const char* name;
        std::string tail;
    } cases[] = {{"id3v1.wv", id3}, {"ape.wv", ape}, {"both.wv", ape + id3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingAnalysis analysis = analyze_recording(write_bytes(dir, c.name, bytes.str() + c.tail));
        EXPECT_EQ(analysis.info.warning, "");
        EXPECT_NEAR(analysis.info.duration_s, 10.0, 0.05);
        ASSERT_FALSE(analysis.tones.empty());
        EXPECT_NEAR(analysis.tones[0].freq_hz, 528.0, 0.1);
    }
}

}  // namespace
}  // namespace orvelune
