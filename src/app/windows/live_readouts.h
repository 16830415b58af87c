#pragma once

#include <QWidget>

namespace orvelune {

class LiveTones;

// A line in the status bar, beside the listening status: the note held now,
// the steady tones the sound holds now and the concert pitch of the last
// half minute (after Stop, the last of each, marked as past). It is
// in sight however the page scrolls and takes no height from it. Each part's accessible name says
// which it is and its description holds the whole text, so a screen reader
// reads both; a text too long for its room shows whole as its tooltip.
class LiveReadouts : public QWidget {
public:
    explicit LiveReadouts(QWidget* parent = nullptr);

    void show_now(const LiveTones& tones);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class Readout;
    Readout* held_;
    Readout* tones_;
    Readout* pitch_;
};

}  // namespace orvelune
