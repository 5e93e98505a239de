/*
 * Hosts a candidate view as a child and fixes its own size to the view's whenever the theme or the
 * state is replaced.
 */
#include "TOVI_Settings/Kit/PanelPreview.h"

#include "TOVIPanel/CandidateView.h"

#include <cmath>

namespace tovi {

PanelPreview::PanelPreview(const PanelTheme& theme, const PanelState& state, QWidget* parent)
    : QWidget(parent), view_(new CandidateView(this)) {
    view_->setForcePreedit(true);
    setThemeAndState(theme, state);
}

void PanelPreview::setThemeAndState(const PanelTheme& theme, const PanelState& state) {
    view_->setTheme(theme);
    view_->setState(state);
    view_->setForcePreedit(true);
    // Measured only now, with theme, state and preedit in place. Rounding up turns 120.2 into 121,
    // so no fraction is cut off.
    const QSizeF fitting = view_->fittingContentSize();
    const QSize size(static_cast<int>(std::ceil(fitting.width())), static_cast<int>(std::ceil(fitting.height())));
    view_->setGeometry(QRect(QPoint(0, 0), size));
    setFixedSize(size);
}

} // namespace tovi
