#pragma once
// The promotion text, drawn once per text: laying out and rasterizing the text is most of
// what a shown window costs while nothing else happens, and the rotation comes back to the
// same few texts, so each is kept as a picture of the label's size and drawn from it.

#include "clickablelabel.h"

#include <QPixmap>

#include <list>
#include <utility>

class PromotionLabel : public ClickableLabel {
    Q_OBJECT
public:
    using ClickableLabel::ClickableLabel;

    // How many drawn texts are kept; the one used longest ago goes first.
    static constexpr std::size_t keptTexts = 16;
    // Texts drawn afresh since the label was made (for the tests and benchmarks).
    int drawnTexts() const { return m_drawn; }
    // Shows a text, drawn into its picture now unless it is kept: a widget cannot draw itself
    // into a picture while it paints (on a real display it would paint nothing at all).
    void showText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new font, palette or style draws every text anew.
    void changeEvent(QEvent* event) override;

private:
    std::list<std::pair<QString, QPixmap>> m_pictures; // newest use first
    bool m_drawing = false;
    int m_drawn = 0;
};
