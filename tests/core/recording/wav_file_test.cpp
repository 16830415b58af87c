/*
 * Writes generated samples as WAV bytes at 44100 Hz, reads them back through AudioFileReader and
 * expects the same rate, one channel and identical samples, the extremes of int16_t included.
 */
#include "core/recording/wav_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "core/decoding/audio_file_reader.h"
#include "support/scratch_dir.h"

namespace orvelune {
namespace {

std::vector<int16_t> counting_from(int16_t from, size_t count) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), from);
    return samples;
}

TEST(WavFile, BytesReadBackSampleForSample) {
    testing::ScratchDir dir;
    std::vector<int16_t> samples = counting_from(-20000, 40000);
    samples.push_back(32767);
    samples.push_back(-32768);
    const std::string path = (dir.path() / "recent.wav").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the reader opens it.
    std::ofstream(path, std::ios::binary) << wav_bytes(samples, 44100);
    AudioFileReader reader(path);
    EXPECT_EQ(reader.info().sample_rate, 44100);
    EXPECT_EQ(reader.info().channels, 1);
    // Ten spare places let surplus samples from the reader show up as a longer vector.
    std::vector<int16_t> read(samples.size() + 10);
    read.resize(reader.read(read.data(), read.size()));
    EXPECT_EQ(read, samples);
}

}  // namespace
}  // namespace orvelune
