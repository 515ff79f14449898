// The text caret blinks while the user works and rests, steady, after a
// while without a key, a click or a change of focus, as desktop toolkits do.
// An idle phone with its dial box focused otherwise repaints it twice a
// second all day long.
#pragma once

#include <QObject>
#include <QTimer>

class TCaretRest final : public QObject {
public:
    static constexpr int kRestAfterMs = 10000;

    explicit TCaretRest(int nRestAfterMs = kRestAfterMs, QObject *pParent = nullptr);
    ~TCaretRest() override;

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    void Wake();
    void Rest();

    QTimer m_Rest;
    int m_nBlinkMs;  // the desktop's flash time, restored on waking
    bool m_bResting = false;
};
