#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace orvelune {

// A steady partial of one frame: where it sits against the equal-tempered
// grid of A4 = 440 Hz, in cents from its nearest note (-50 .. 50), and how
// loud it is (its amplitude in sample units).
struct Partial {
    double cents;
    double amplitude;
    int note;     // semitones from A4 of the nearest note
    double freq;  // Hz
};

inline constexpr double PARTIAL_LOW_HZ = 100.0;
inline constexpr double PARTIAL_HIGH_HZ = 4000.0;

// The steady partials between PARTIAL_LOW_HZ and PARTIAL_HIGH_HZ in the
// magnitudes of a Hann-windowed n-point transform (bins 0 .. n/2): local
// maxima at least 20 dB above the frame's typical level there, with the
// narrow shape a steady tone gives the window, placed between bins.
void find_partials(const std::vector<double>& hann_magnitudes, size_t n, double bin_width, std::vector<Partial>& peaks);

struct ConcertPitch {
    double a4_hz;
    double spread_cents;            // weighted spread of the partials that agree with it
    long partials;                  // held partials heard in all
    std::optional<int> nearest_hz;  // 432, 440 or 444 when within 2 cents of it
    // The nearest of the tuning standards (432, 440, 444 Hz) and how far A4
    // lies from it.
    int standard_hz = 440;
    double standard_cents = 0.0;
};

// Why a recording tells no concert pitch.
enum class NoConcertPitch {
    few_partials,  // fewer than MIN_PARTIALS steady partials, held or not
    only_noise,    // they come and go as noise's peaks do: no held notes
    few_notes,     // too few pitch classes to tell a tuning
    no_agreement,  // the notes agree on no one tuning
    no_cluster,    // no offset stands out from what random partials give
};

// The tuning reference of a whole recording: the offset from the 440 Hz grid
// where most of the partials' amplitude sits, refined by the amplitude-weighted
// mean of the partials within 10 cents of it.
//
// Only notes tell a tuning. A partial counts when the frame before held one
// within HELD_CENTS of it, as a held note does; noise's peaks seldom come
// back. The partials within 10 cents of the offset must carry a share of the
// weight that random offsets would reach only by chance, MIN_CLUSTER_Z
// standard deviations above the fifth they would carry on average (with the
// number of partials counted by their weights), and spread over at least
// MIN_PITCH_CLASSES pitch classes, each with at least FAIR_SHARE of their
// weight. Memory stays the same however many partials come.
class ConcertPitchEstimator {
public:
    static constexpr long MIN_PARTIALS = 20;
    static constexpr int MIN_PITCH_CLASSES = 3;
    static constexpr double FAIR_SHARE = 0.05;
    static constexpr double HELD_CENTS = 25.0;
    static constexpr double MIN_CLUSTER_Z = 4.0;

    ConcertPitchEstimator();
    // One frame's partials; frames come in order.
    void add_frame(const std::vector<Partial>& partials);
    // Absent when the held partials tell no tuning; `why` then says what
    // kept them from it.
    std::optional<ConcertPitch> estimate(NoConcertPitch* why = nullptr) const;
    // The held partials.
    long partials() const { return peaks_; }
    // The pitch classes that carry FAIR_SHARE of all the partials' weight,
    // each as the mean frequency of its strongest note, in rising frequency.
    std::vector<double> distinct_notes_hz() const;

private:
    void add(const Partial& peak);
    // How many pitch classes carry FAIR_SHARE of the weight of the partials
    // within 10 cents of `cents` (an offset from the 440 Hz grid).
    int agreeing_pitch_classes(double cents) const;

    static constexpr int NOTES = 128;   // A4 at NOTES / 2
    std::vector<double> weight_;        // amplitude per 1/20 cent
    std::vector<double> class_weight_;  // amplitude per pitch class and whole cent
    std::vector<double> note_weight_;
    std::vector<double> note_moment_;  // amplitude times frequency
    double weight_sum_ = 0;
    double squared_weight_sum_ = 0;
    std::vector<Partial> last_frame_;
    long peaks_ = 0;
    long seen_ = 0;
};

}  // namespace orvelune
