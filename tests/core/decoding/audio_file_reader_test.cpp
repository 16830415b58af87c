/*
 * Checks how AudioFileReader copes with recordings that are cut short, still shrinking, without a
 * length, empty, full of values that are not numbers, or piped in. Most tests write a sound with
 * libsndfile, damage or rewrite it, read it to the end and then compare the number of samples and
 * the warning in info(). The reading comes first because a shortage may only show at the end of
 * the data. Two tests go through analyze_recording() instead, to see that the refusal or the
 * warning reaches the caller of the whole analysis.
 */
#include "core/decoding/audio_file_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/recording/recording_analysis.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

using testing::ScratchDir;

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream closes within the statement, so a reader opened on the next line finds all
// the bytes. An existing file is replaced, which lets a test rewrite the same path.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Calls read() until it gives 0, the sign of the end, and returns how many samples came; the
// samples themselves are overwritten by each call. Stereo sound is counted after mixing, one
// sample for each moment in time, so the count divided by the rate is the duration.
size_t read_all(AudioFileReader& reader) {
    std::vector<int16_t> samples(1 << 14);
    size_t total = 0;
    for (size_t got; (got = reader.read(samples.data(), samples.size())) > 0;) total += got;
    return total;
}

// Standard input for the span of a test.
class StandardInput {
public:
    // dup() keeps a second descriptor for the old standard input before dup2() puts the given one
    // in its place. The caller still owns fd and has to close it. Descriptor 0 belongs to the
    // whole process, so nothing else may use standard input while this object lives.
    explicit StandardInput(int fd) : saved_(dup(STDIN_FILENO)) { dup2(fd, STDIN_FILENO); }
    ~StandardInput() {
        // Restoring comes first: once saved_ is closed, the old input could no longer be reached.
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

// A file cut short, in every format the reader takes, is read as far as it
// goes: the duration is what was read, and the warning says how much of what
// the header declared that is.
TEST(AudioFileReader, AFileCutShortIsReadAsFarAsItGoesAndSaysSo) {
    struct Format {
        const char* name;
        int format;
        double keep;  // share of the bytes left
    };
    const Format formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2},          {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.2},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.2},        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.2},
    };
    ScratchDir dir;
    const testing::Sound sound = testing::with_channels(testing::tones({{528, 6000}}, 15.0), 2);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        // GTEST_SKIP returns from the whole test and not just from this turn of the loop, so
        // formats further down the table are not tried either.
        if (!testing::can_write(f.format)) GTEST_SKIP() << "libsndfile cannot write " << f.name;
        const std::string whole = (dir.path() / (std::string("whole.") + f.name)).string();
        testing::write_sound(whole, sound, f.format);
        const std::string bytes = read_bytes(whole);
        const std::string cut = (dir.path() / (std::string("cut.") + f.name)).string();
        write_bytes(cut, bytes.substr(0, size_t(double(bytes.size()) * f.keep)));

        // The whole file is the control: it gives the full count and must end without a warning,
        // so a warning on the cut copy comes from the cut.
        AudioFileReader complete(whole);
        const size_t all = read_all(complete);
        EXPECT_EQ(complete.info().warning, "");

        AudioFileReader reader(cut);
        const size_t got = read_all(reader);
        ASSERT_GT(got, 0u);
        // A loose bound that holds for every share kept: 15 seconds are 661500 samples, three
        // quarters of that are 496125, and half or a fifth of the file should stay well below.
        EXPECT_LT(got, all * 3 / 4);
        const AudioFileInfo& info = reader.info();
        // The duration must follow the samples really read, within 0.05 seconds or 2205 samples,
        // and not the length in the header.
        EXPECT_NEAR(info.duration_s, double(got) / 44100, 0.05);
        EXPECT_EQ(info.warning.rfind("truncated: ", 0), 0u) << info.warning;
        EXPECT_NE(info.warning.find(" could be read"), std::string::npos) << info.warning;
        // Where the header's length is believable, it is named.
        if (info.warning.find(" of ") != std::string::npos) {
            EXPECT_NE(info.warning.find(" of 0:15.00 could be read"), std::string::npos) << info.warning;
        }
    }
}

// An MP3 without a frame count is measured by its size and bit rate, a
// fraction of a percent off: whole, it is no cut file.
TEST(AudioFileReader, AnMp3WhoseLengthIsEstimatedIsWhole) {
    ScratchDir dir;
    const std::string path = (dir.path() / "lame.mp3").string();
    // This needs sox on the path, with support for writing MP3. The quotes around the file name
    // keep a space in the scratch path from splitting the command.
    ASSERT_EQ(std::system(("sox -R -q -n -r 44100 -c 2 '" + path + "' synth 60 sine 440").c_str()), 0);
    AudioFileReader reader(path);
    // Taken before the reading, so that it is the length declared on opening.
    const int64_t declared = reader.info().frames;
    const size_t read = read_all(reader);
    // Guards the test itself: if the two were equal, the length would not be an estimate and the
    // checks below would prove nothing. The margin of 1% is about 26460 samples in 60 seconds.
    EXPECT_NE(int64_t(read), declared) << "the length should be an estimate here";
    EXPECT_NEAR(double(read), double(declared), 0.01 * double(declared));
    EXPECT_EQ(reader.info().warning, "");
}

// The file is whole when it is opened, so the shortage can be noticed only while reading. One
// second is read, then the file is cut to 3 of its 10 seconds, which leaves at most about 2 more
// to come.
TEST(AudioFileReader, AWavThatShrinksWhileItIsReadEndsWithAWarning) {
    ScratchDir dir;
    const std::string path = (dir.path() / "shrinking.wav").string();
    testing::write_sound(path, testing::tones({{432, 6000}}, 10.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AudioFileReader reader(path);
    std::vector<int16_t> samples(44100);
    ASSERT_EQ(reader.read(samples.data(), samples.size()), samples.size());
    // 44 header bytes, then 3 seconds of 44100 samples at 2 bytes each: 264644 bytes.
    std::filesystem::resize_file(path, 44 + 2 * 3 * 44100);
    const size_t rest = read_all(reader);
    EXPECT_LT(rest, size_t(3 * 44100));
    EXPECT_EQ(reader.info().warning.rfind("truncated: ", 0), 0u) << reader.info().warning;
    EXPECT_NE(reader.info().warning.find(" of 0:10.00"), std::string::npos) << reader.info().warning;
}

TEST(AudioFileReader, AWavStreamedWithoutALengthIsWhole) {
    // sox and others write 0x7FFFF000 where a pipe kept them from the length.
    ScratchDir dir;
    const std::string path = (dir.path() / "streamed.wav").string();
    testing::write_sound(path, testing::tones({{432, 6000}}, 2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes = read_bytes(path);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    for (const char* size : {"\x00\xF0\xFF\x7F", "\xFF\xFF\xFF\xFF"}) {
        // The size of the data chunk is the four bytes after its "data" tag. The length 4 is
        // passed along because the first value starts with a NUL, and without it the text would
        // end there and the field would be removed instead of replaced.
        bytes.replace(data + 4, 4, size, 4);
        write_bytes(path, bytes);
        AudioFileReader reader(path);
        // All 2 seconds, 88200 samples, must come through without a warning: these sizes mean an
        // unknown length, not a file cut short.
        EXPECT_EQ(read_all(reader), size_t(2 * 44100));
        EXPECT_EQ(reader.info().warning, "");
    }
}

TEST(AudioFileReader, AHeaderWithoutSoundIsNoRecording) {
    ScratchDir dir;
    const std::string path = (dir.path() / "header.wav").string();
    testing::write_sound(path, testing::Sound{44100, 1, {}}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The inner catch checks the message and throws the error on, so that EXPECT_THROW still sees
    // it and checks its type. If nothing is thrown, EXPECT_THROW fails.
    EXPECT_THROW(
        {
            try {
                analyze_recording(path);
            } catch (const AudioFileError& error) {
                EXPECT_STREQ(error.what(), "it holds no sound");
                throw;
            }
        },
        AudioFileError);
}

// A float file may hold NaN and infinities; they are silence, and said to be.
// Wherever the samples are mixed: here (a float WAV), in the decoding
// process at the program's rate (a stereo W64, the not-numbers in one
// channel), or here after the process at another rate (a CAF at 48 kHz).
TEST(AudioFileReader, SamplesThatAreNotNumbersCountAsSilenceWithAWarning) {
    ScratchDir dir;
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
    } files[] = {
        {"nan.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1},
        {"nan.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 44100, 2},
        {"nan.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 48000, 1},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = (dir.path() / f.name).string();
        // libsndfile wants the rate, channels and format filled in before it opens a file for
        // writing; the other fields start at zero.
        SF_INFO info{};
        info.samplerate = f.rate;
        info.channels = f.channels;
        info.format = f.format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<double> mono = testing::tones({{528, 6000}}, 5.0, f.rate).samples;
        // The tones are made on the 16-bit scale, while float files hold values from -1 to 1: a
        // peak of 6000 becomes about 0.18.
        for (double& sample : mono) sample /= 32768;
        std::vector<double> samples(mono.size() * size_t(f.channels));
        for (size_t i = 0; i < mono.size(); ++i) {
            for (int channel = 0; channel < f.channels; ++channel)
                samples[i * size_t(f.channels) + size_t(channel)] = mono[i];
        }
        // Samples are interleaved, so position `at` times the channel count is the first channel
        // at that moment: 20 for moment 10 in stereo. The other channel keeps its good value
        // there.
        for (const size_t at : {size_t(10), size_t(20000), size_t(90000)})
            samples[at * size_t(f.channels)] = std::nan("");
        samples[30000 * size_t(f.channels)] = INFINITY;
        samples[40000 * size_t(f.channels)] = -INFINITY;
        sf_writef_double(file, samples.data(), sf_count_t(mono.size()));
        // Closing finishes the header and writes out what is still buffered, so it has to come
        // before the analysis opens the file.
        sf_close(file);

        const RecordingAnalysis analysis = analyze_recording(path);
        ASSERT_FALSE(analysis.tones.empty());
        EXPECT_NEAR(analysis.tones[0].freq_hz, 528.0, 0.05);
        // Three NaNs and two infinities make 5, in the stereo file too, where just one channel is
        // hit.
        EXPECT_EQ(analysis.info.warning, "5 samples were not numbers and count as silence");
        // At the program's own rate nothing is resampled, so the count must match exactly: a bad
        // sample is replaced and not dropped, which would shift all that follows.
        if (f.rate == SAMPLE_RATE) EXPECT_EQ(analysis.samples, int64_t(mono.size()));
    }
}

// A pipe is kept in a temporary file first, so formats that are read with
// seeks come through it as they come from a file.
TEST(AudioFileReader, StandardInputThroughAPipeReadsEveryFormat) {
    ScratchDir dir;
    const testing::Sound sound = testing::tones({{528, 6000}}, 3.0);
    for (const int format :
         {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS}) {
        SCOPED_TRACE(format);
        // The name has no ending, so the format has to be recognized from the content, for the
        // named file and the pipe alike.
        const std::string path = (dir.path() / "sound").string();
        testing::write_sound(path, sound, format);
        AudioFileReader named(path);
        const size_t expected = read_all(named);
        const std::string bytes = read_bytes(path);

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // A pipe holds only a limited amount, so writing a whole file from this thread would block
        // with nobody reading. write() may also take less than it is offered, hence the loop.
        std::thread writer([&] {
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t now = write(ends[1], bytes.data() + at, bytes.size() - at);
                if (now <= 0) break;
                at += size_t(now);
            }
            // The reader sees the end of its input only when the writing end is closed.
            close(ends[1]);
        });
        {
            // The block ends the reader and puts the old standard input back, in that order,
            // before the thread is joined and the reading end closed.
            const StandardInput piped(ends[0]);
            AudioFileReader reader("-");
            EXPECT_EQ(read_all(reader), expected);
            EXPECT_EQ(reader.info().warning, "");
        }
        writer.join();
        close(ends[0]);
    }
}

// A pseudo-terminal stands for a user who gave "-" without piping anything in. The refusal must
// come from the constructor, before a read could sit waiting for someone to type.
TEST(AudioFileReader, ATerminalAsStandardInputIsRefusedWithOneLine) {
    // The other side can be opened only after grantpt() and unlockpt(). O_NOCTTY keeps the new
    // terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    {
        const StandardInput typed(terminal);
        try {
            AudioFileReader reader("-");
            ADD_FAILURE() << "a terminal was read as a recording";
        } catch (const AudioFileError& error) {
            EXPECT_STREQ(error.what(), "standard input is a terminal: pipe a recording into it, or name a file");
        }
    }
    close(terminal);
    close(master);
}

}  // namespace
}  // namespace orvelune
