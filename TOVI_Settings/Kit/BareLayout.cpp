/*
 * One template makes both kinds of layout: constructed with the owner, the layout installs itself
 * there and belongs to it, so the owner must not have one yet.
 */
#include "TOVI_Settings/Kit/BareLayout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovi {

namespace {

template <typename Layout>
Layout* bare(QWidget* owner, int spacing) {
    auto* layout = new Layout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QHBoxLayout* bareRow(QWidget* owner, int spacing) { return bare<QHBoxLayout>(owner, spacing); }

QVBoxLayout* bareColumn(QWidget* owner, int spacing) { return bare<QVBoxLayout>(owner, spacing); }

} // namespace tovi
