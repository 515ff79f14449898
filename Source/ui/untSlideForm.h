// The call-history panel that slides out at the main window's left side:
// a tool bar with the history button and the scroll list of recent calls.
// A click on a call dials it.
#pragma once

#include "untVariables.h"

#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TImageList;

class TfrmSlideFormLeft : public QWidget {
    Q_OBJECT
public:
    // Puts a number (dial characters only) into the dial box and dials it.
    using TDialFunction = std::function<void(const QString &sNumber)>;

    static constexpr QRgb kColour = 0xFFEBECED;           // RGB(235, 236, 237)
    static constexpr QRgb kSeparatorColour = 0xFFC0C1C3;  // light grey
    static constexpr int kItemHeight = 71;

    // pOwner is the main window: the panel stays above it, off the taskbar.
    TfrmSlideFormLeft(QWidget *pOwner, const TImageList &imlImages60x60, const TImageList &imlImages16x16,
                      TDialFunction fnDial);

    [[nodiscard]] bool PanelOpen() const { return m_bPanelOpen; }
    void SetPanelOpen(bool bOpen) { m_bPanelOpen = bOpen; }
    [[nodiscard]] bool ListLaidOut() const { return m_bListLaidOut; }

    // Lays the list out and captions the tool-bar button (first opening).
    void SetWindowLanguage();
    // Shows the stored history, newest call on top; false on a failure.
    bool RebuildCallHistory();
    // A click on an item of history entry nIndex.
    void pnlCallHistoryListClick(int nIndex);

    [[nodiscard]] QScrollArea *pnlCallHistoryList() const { return m_pnlCallHistoryList; }
    [[nodiscard]] QToolButton *cmdCallHistory() const { return m_pcmdCallHistory; }
    // The main panel of entry nIndex's item; null when the entry is not listed.
    [[nodiscard]] QWidget *pnlCallHistoryMain(int nIndex) const;

protected:
    void closeEvent(QCloseEvent *pEvent) override;
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    bool m_bSecondOfDoubleClick = false;  // its release dials nothing more
    struct TItem {
        QWidget *pnlCallHistoryMain = nullptr;
        QWidget *pnlCallHistorySeparator = nullptr;
        QLabel *lblCallHistoryFirstLine = nullptr;
        QLabel *lblCallHistorySecondLine = nullptr;
        QLabel *imgCallHistoryCallDirection = nullptr;
    };

    void CreateToolBar(const TImageList &imlImages60x60);
    void CreateList();
    TItem &Item(int nIndex);
    void CreateItem(int nIndex, TItem &item);
    void FillItem(TItem &item, const TCallHistoryInfo &entry);
    [[nodiscard]] int MainWindowWidth() const;

    const TImageList &m_imlImages16x16;
    TDialFunction m_fnDial;
    QWidget *m_ptbrLeftBar = nullptr;
    QToolButton *m_pcmdCallHistory = nullptr;
    QScrollArea *m_pnlCallHistoryList = nullptr;
    QVBoxLayout *m_pItemLayout = nullptr;
    // Items are made once per entry index and reused by every rebuild.
    std::array<TItem, CALL_HISTORY_SIZE> m_vItems{};
    bool m_bPanelOpen = false;
    bool m_bListLaidOut = false;
};
