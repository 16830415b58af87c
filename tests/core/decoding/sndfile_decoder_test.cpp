#include "core/decoding/sndfile_decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

using testing::ScratchDir;

// Every sample as libsndfile reads the file by its name.
std::vector<double> read_by_name(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    channels = info.channels;
    std::vector<double> samples(size_t(info.frames) * size_t(info.channels));
    samples.resize(size_t(sf_readf_double(file, samples.data(), info.frames)) * size_t(info.channels));
    sf_close(file);
    return samples;
}

// The decoder reads through a buffer of its own: reads of a frame, of a few
// thousand and of more than the buffer holds, one after another, must give
// what libsndfile gives reading the file itself, in every format it decodes.
TEST(SndfileDecoder, ReadsOfEverySizeGiveWhatLibsndfileReadsFromTheFile) {
    struct Format {
        const char* name;
        int format;
        int channels;
    };
    const Format formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},          {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2},
    };
    ScratchDir dir;
    testing::Sound mono = testing::tones({{440, 5000}, {963, 3000}}, 4.0);
    testing::add_noise(mono, 500, 3);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        if (!testing::can_write(f.format)) continue;
        const std::string path = (dir.path() / (std::string("sound.") + f.name)).string();
        testing::write_sound(path, testing::with_channels(mono, f.channels), f.format);
        int channels = 0;
        const std::vector<double> expected = read_by_name(path, channels);
        ASSERT_FALSE(expected.empty());

        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string why;
        std::unique_ptr<SndfileDecoder> decoder = SndfileDecoder::open(fd, why);
        ASSERT_TRUE(decoder) << why;
        ASSERT_EQ(decoder->channels(), channels);
        std::vector<double> got;
        const int64_t sizes[] = {1, 7, 4093, 70001, 333};
        std::vector<double> chunk;
        for (size_t turn = 0;; ++turn) {
            const int64_t frames = sizes[turn % std::size(sizes)];
            chunk.resize(size_t(frames) * size_t(channels));
            const int64_t read = decoder->read(chunk.data(), frames);
            if (read == 0) break;
            got.insert(got.end(), chunk.begin(), chunk.begin() + read * channels);
        }
        decoder.reset();
        ::close(fd);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

// A mono 16-bit WAV at the program's rate is read as stored, straight into
// the caller's samples, past the buffer's end and back within it.
TEST(SndfileDecoder, StoredSamplesComeAsTheFileHoldsThemWhateverTheReadSizes) {
    ScratchDir dir;
    testing::Sound mono = testing::tones({{528, 8000}}, 3.0);
    testing::add_noise(mono, 300, 5);
    const std::string path = (dir.path() / "mono.wav").string();
    testing::write_sound(path, mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<int16_t> expected = testing::rounded(mono);

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string why;
    std::unique_ptr<SndfileDecoder> decoder = SndfileDecoder::open(fd, why);
    ASSERT_TRUE(decoder) << why;
    ASSERT_TRUE(decoder->stored_as_read());
    std::vector<int16_t> got;
    const int64_t sizes[] = {3, 40000, 1, 262144, 17};
    std::vector<int16_t> chunk;
    for (size_t turn = 0;; ++turn) {
        const int64_t count = sizes[turn % std::size(sizes)];
        chunk.resize(size_t(count));
        const int64_t read = decoder->read_stored(chunk.data(), count);
        if (read == 0) break;
        got.insert(got.end(), chunk.begin(), chunk.begin() + read);
    }
    decoder.reset();
    ::close(fd);
    EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace orvelune
