#pragma once

#include <QComboBox>
#include <QFocusEvent>

// A selection list that says when the user enters it: when the focus arrives from another
// control (a click, Tab, a shortcut). Focus coming back from the list's own popup or from
// another window is not entering it.
class EntryComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    static bool isEntering(Qt::FocusReason reason)
    {
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    }

signals:
    void entered();

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        if (isEntering(event->reason()))
            emit entered();
        QComboBox::focusInEvent(event);
    }
};
