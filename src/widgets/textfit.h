#pragma once
// Keeps texts readable in the fixed-size controls of the windows: the form's layout is fixed in
// pixels, the fonts that stand in for its own are a little wider.

#include <QString>

class QComboBox;
class QLabel;

// Installs the program's style: the platform's, with drop-down lists whose button is as narrow
// as on the form the windows are laid out for, so that their texts have the room it gave them.
void installFormStyle();

// Room for the text in a closed drop-down list.
int comboTextRoom(const QComboBox* box);

// Narrows the list's font, within reason, until its widest item fits the closed box, and
// opens its list at least as wide as its widest item. Call again after the items change.
void fitComboTexts(QComboBox* box);

// Shows text in a label of fixed width, elided at the end when it is too long for it; the
// whole text is then its tool tip.
void setFittedText(QLabel* label, const QString& text);
