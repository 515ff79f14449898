// A main window for tests: records what the controller writes and answers
// what it reads.
#pragma once

#include "untValidate.h"
#include "untViewPorts.h"

#include <QStringList>

#include <array>

// Keeps the latest text, picture or flag the controller wrote in public fields, counts window
// actions, and appends balloons and auto answer clicks to vectors in call order. Tests read those
// fields directly, and set some of them beforehand to choose what the window answers. Only the
// auto answer click calls back into the controller.
class TRecordingPrincipalView final : public IPrincipalView {
public:
    explicit TRecordingPrincipalView(TValidate *pController = nullptr) : m_pController(pController)
    {
        // The member initializer leaves the array all false; without this fill every control would
        // read as disabled until the controller first wrote it.
        vEnabled.fill(true);
    }

    void SetlblStatus(const QString &s) override { slblStatus = s; }
    void SetlblName(const QString &s) override { slblName = s; }
    void SetlblNumber(const QString &s) override { slblNumber = s; }
    void SetlblDuration(const QString &s) override { slblDuration = s; }
    // Reads the same field the setter writes, so a test can assign scboNumber to stand for typed
    // text.
    QString cboNumberText() const override { return scboNumber; }
    void SetcboNumberText(const QString &s) override { scboNumber = s; }
    void SetcboNumberItems(const QStringList &v) override { vcboNumberItems = v; }
    void SetimgDialPicture(int n) override { nimgDial = n; }
    void SetimgCallTransferPicture(int n) override { nimgCallTransfer = n; }
    void SetimgDoNotDisturbPicture(int n) override { nimgDoNotDisturb = n; }
    // The index is not range checked: c must be below CTRL_COUNT.
    void SetControlEnabled(TPrincipalControl c, bool b) override { vEnabled[static_cast<size_t>(c)] = b; }
    void SetRingLayout(bool b) override
    {
        bRingLayout = b;
        // Counts repeats too: two calls with true leave bRingLayout true but the count at 2.
        ++nRingLayoutCalls;
    }
    void SetimgLockVisible(bool b) override { bimgLockVisible = b; }
    void tryPrincipalClick() override { ++nRestores; }
    // The key's own click handler toggles auto answer through the controller.
    void imgAutoAnswerClick(bool bForceAutoAnswerOff) override
    {
        // Recorded before the controller runs, and also when there is none.
        vAutoAnswerClicks.push_back(bForceAutoAnswerOff);
        if (m_pController)
            m_pController->SetAutoAnswer(bForceAutoAnswerOff);
    }
    void FlashWindow() override { ++nFlashes; }
    bool BringToForeground() override
    {
        // Counts attempts, including those answered with false.
        ++nForegrounds;
        return bForegroundWorks;
    }
    void BringToTop() override { ++nBringToTops; }
    void ForceForegroundNoActivate() override { ++nNoActivateRaises; }
    void ShowTrayBalloon(TTrayMessages_OPT t, const QString &sTitle, const QString &sText, int nMs) override
    {
        vBalloons.push_back({t, sTitle, sText, nMs});
    }
    QString WindowCaption() const override { return QStringLiteral("Qel Phone"); }
    void SettmrVoicemailBlinkEnabled(bool b) override { btmrVoicemailBlink = b; }
    bool RebuildCallHistory() override
    {
        ++nHistoryRebuilds;
        return bHistoryWindowExists;
    }

    [[nodiscard]] bool Enabled(TPrincipalControl c) const { return vEnabled[static_cast<size_t>(c)]; }

    // The field order must match the braced list in ShowTrayBalloon.
    struct TBalloon {
        TTrayMessages_OPT tType;
        QString sTitle;
        QString sText;
        int nTimeoutMs;
    };

    QString slblStatus, slblName, slblNumber, slblDuration, scboNumber;
    QStringList vcboNumberItems;
    // -1 tells a picture not yet written from picture 0.
    int nimgDial = -1, nimgCallTransfer = -1, nimgDoNotDisturb = -1;
    std::array<bool, CTRL_COUNT> vEnabled{};
    bool bRingLayout = false;
    int nRingLayoutCalls = 0;
    bool bimgLockVisible = false;
    int nRestores = 0, nFlashes = 0, nForegrounds = 0, nBringToTops = 0, nNoActivateRaises = 0;
    bool bForegroundWorks = true;
    std::vector<bool> vAutoAnswerClicks;
    std::vector<TBalloon> vBalloons;
    bool btmrVoicemailBlink = false;
    int nHistoryRebuilds = 0;
    bool bHistoryWindowExists = false;

private:
    // Not owned; when not null, it must still exist whenever imgAutoAnswerClick is called.
    TValidate *m_pController;
};
