#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/tones/held_notes.h"

namespace orvelune {

// A partial of one frame: where it sits against the equal-tempered grid of
// A4 = 440 Hz, in cents from its nearest note (-50 .. 50), and how loud it
// is (its amplitude in sample units). A broad one is an ensemble's: several
// players a few cents apart, each with vibrato, read at the centre of their
// spread.
struct Partial {
    double cents;
    double amplitude;
    int note;     // semitones from A4 of the nearest note
    double freq;  // Hz
    bool broad = false;
};

inline constexpr double PARTIAL_LOW_HZ = 100.0;
inline constexpr double PARTIAL_HIGH_HZ = 4000.0;

// The partials between PARTIAL_LOW_HZ and PARTIAL_HIGH_HZ in the magnitudes
// of a Hann-windowed n-point transform (bins 0 .. n/2): local maxima at least
// 20 dB above the frame's typical level there. Steady ones have the narrow
// shape a steady tone gives the window and are placed between bins; broad
// ones span at most BROAD_PARTIAL_CENTS at half their height, are read at the
// centroid of their power there, and need their octave above or below to
// rise to that level too and within 30 dB of them, as a voice's or a bow's
// harmonics do and a band of noise does not.
inline constexpr double BROAD_PARTIAL_CENTS = 60.0;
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

// Where the partials tell only noise or too little, or no tuning from notes
// (`notes_hz`) that are all partials of `held` notes (within their vibrato
// and NOTE_HARMONIC_CENTS), while notes were held (a voice's vibrato keeps
// its partials from holding still), it is the held notes that are too few
// when they sound fewer than MIN_PITCH_CLASSES pitch classes: `why` becomes
// few_notes and `notes_hz` those notes, one per class.
void name_held_notes(NoConcertPitch& why, std::vector<double>& notes_hz, const std::vector<HeldNote>& held);

// The tuning reference of a whole recording: the offset from the 440 Hz grid
// where most of the partials' amplitude sits, refined by the amplitude-weighted
// mean of the partials near it.
//
// Only notes tell a tuning. A partial counts when the frame before held one
// within HELD_CENTS of it, as a held note does; noise's peaks seldom come
// back. Steady partials gather within a few cents of one tuning: the densest
// 6 cents of their offsets, refined over 10 cents. An ensemble's notes spread
// wider: where broad partials carry ENSEMBLE_SHARE of the weight, the centre
// of the 50 cents where all of them gather tells the tuning, with the frame's
// harmonics (but octaves) of lower partials left out; at least WIDE_MIN_SHARE
// of their weight must lie there. The partials in that window must carry a share of the weight that random
// offsets would reach only by chance, MIN_CLUSTER_Z standard deviations above
// what they would carry on average (with the number of partials counted by
// their weights; for steady partials the number of notes they sound, as a
// partial held for a minute is one reading, not a hundred), and spread over at least MIN_PITCH_CLASSES pitch classes,
// each with at least FAIR_SHARE of their weight. Memory stays the same however
// many partials come.
class ConcertPitchEstimator {
public:
    static constexpr long MIN_PARTIALS = 20;
    static constexpr int MIN_PITCH_CLASSES = 3;
    static constexpr double FAIR_SHARE = 0.05;
    static constexpr double HELD_CENTS = 25.0;
    static constexpr double MIN_CLUSTER_Z = 4.0;
    static constexpr double ENSEMBLE_SHARE = 0.5;
    static constexpr double WIDE_MIN_SHARE = 0.8;
    static constexpr int HIGHEST_HARMONIC = 8;
    static constexpr double HARMONIC_CENTS = 20.0;
    static constexpr double BROAD_HARMONIC_CENTS = 50.0;

    ConcertPitchEstimator();
    // One frame's partials; frames come in order.
    void add_frame(const std::vector<Partial>& partials);
    // Absent when the held partials tell no tuning; `why` then says what
    // kept them from it.
    std::optional<ConcertPitch> estimate(NoConcertPitch* why = nullptr) const;
    // The held partials, steady and broad.
    long partials() const { return peaks_; }
    // The pitch classes that carry FAIR_SHARE of all the partials' weight,
    // each as the mean frequency of its strongest note, in rising frequency.
    std::vector<double> distinct_notes_hz() const;

private:
    // Held partials' amplitudes by their offset from the 440 Hz grid.
    struct Offsets {
        Offsets();
        std::vector<double> weight;        // per 1/20 cent
        std::vector<double> class_weight;  // per pitch class and whole cent
        std::vector<double> note_weight;   // per note
        double sum = 0;
        double squared_sum = 0;
    };
    // The weight within half_width cells of a cell of offsets.
    struct Cluster {
        int centre_cell = 0;
        int half_width_cells = 0;
        double weight = 0;
        double cents = 0;         // its weighted mean offset from the 440 Hz grid
        double spread_cents = 0;  // weighted, about that mean
    };

    // `harmonic`: a multiple but an octave of a lower partial of its frame,
    // which the wide window leaves out, as the 3rd and 5th harmonics would
    // otherwise make one note three pitch classes there.
    void add(const Partial& peak, bool harmonic);
    static bool is_harmonic(const Partial& partial, const std::vector<Partial>& frame);
    static void add(Offsets& offsets, const Partial& peak);
    static int densest_cells(const Offsets& offsets, int half_width);
    static Cluster cluster_around(const Offsets& offsets, int cell, int half_width);
    // Moved until it is centred on its own mean.
    static Cluster settle(const Offsets& offsets, Cluster cluster);
    // How many pitch classes carry FAIR_SHARE of the weight within the cluster.
    static int agreeing_pitch_classes(const Offsets& offsets, const Cluster& cluster);
    // How far the cluster's weight stands above what random offsets put in
    // its window, in standard deviations.
    // (`by_notes`: the partials' count is that of the notes they sound).
    static double cluster_z(const Offsets& offsets, const Cluster& cluster, bool by_notes);

    static constexpr int NOTES = 128;  // A4 at NOTES / 2
    Offsets steady_;
    Offsets all_;  // steady and broad
    std::vector<double> note_weight_;
    std::vector<double> note_moment_;  // amplitude times frequency
    std::vector<Partial> last_frame_;
    long peaks_ = 0;  // held, steady and broad
    long steady_peaks_ = 0;
    double broad_sum_ = 0;
    long steady_seen_ = 0;
};

}  // namespace orvelune
