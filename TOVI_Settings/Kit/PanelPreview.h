#pragma once

#include "TOVIPanel/PanelState.h"
#include "TOVIPanel/PanelTheme.h"

#include <QWidget>

namespace tovi {

class CandidateView;

// The candidate panel drawn by the panel's own view, exactly at the panel's
// size: the preview takes the view's fitting content size, rounded up, and
// adds no background, minimum or callbacks of its own. The preedit line is
// always drawn, even for a theme that puts the preedit inline.
class PanelPreview : public QWidget {
public:
    PanelPreview(const PanelTheme& theme, const PanelState& state, QWidget* parent = nullptr);

    // Sets the theme, then the state, then the forced preedit, every time.
    void setThemeAndState(const PanelTheme& theme, const PanelState& state);
    CandidateView* candidateView() const { return view_; }

    // The panel's size, which layouts and the boxes around the preview read.
    QSize sizeHint() const override { return minimumSize(); }

private:
    CandidateView* view_;
};

} // namespace tovi
