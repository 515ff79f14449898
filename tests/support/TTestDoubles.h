// Doubles shared by the unit and window tests.
#pragma once

#include "IAudioDeviceCounter.h"
#include "untMessage.h"
#include "untValidate.h"

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Records every message box and answers from a queue (ID_OK when empty).
class TRecordingPresenter final : public IMessagePresenter {
public:
    // One recorded box; vBoxes keeps them in the order Present was entered.
    struct TBox {
        int nKind;
        QString sCaption;
        QString sText;
    };

    // Installs itself as the presenter and keeps the one it replaces, which the destructor puts
    // back. Two of these must therefore end in the reverse order of their creation.
    TRecordingPresenter() : m_pPrevious(SetMessagePresenter(this)) {}
    ~TRecordingPresenter() override { SetMessagePresenter(m_pPrevious); }

    int Present(int nKind, const QString &sCaption, const QString &sText) override
    {
        // Recorded before the callback runs, so a box raised from inside it lands after this one.
        vBoxes.push_back({nKind, sCaption, sText});
        // What the event loop delivers while the box is open.
        if (fnWhileOpen) {
            // Moved out and cleared before the call: a box raised inside the callback does not run
            // it again, and the callback may set a new one for the next box.
            auto fnOnce = std::move(fnWhileOpen);
            fnWhileOpen = nullptr;
            fnOnce();
        }
        if (vAnswers.empty())
            return ID_OK;
        // Taken after the callback, so a nested box uses up its answer first.
        const int nAnswer = vAnswers.front();
        vAnswers.pop_front();
        return nAnswer;
    }

    [[nodiscard]] QStringList Texts() const
    {
        QStringList vTexts;
        for (const TBox &box : vBoxes)
            vTexts << box.sText;
        return vTexts;
    }

    std::vector<TBox> vBoxes;
    std::deque<int> vAnswers;
    std::function<void()> fnWhileOpen;

private:
    IMessagePresenter *m_pPrevious;
};

class TFakeAudioDeviceCounter final : public IAudioDeviceCounter {
public:
    // Both queries raise the same nCounts: asking once for outputs and once for inputs leaves it
    // at 2.
    int AudioOutputDeviceCount() override { return ++nCounts, nOutputs; }
    int AudioInputDeviceCount() override { return ++nCounts, nInputs; }
    int nOutputs = 1;
    int nInputs = 1;
    int nCounts = 0;
};

class TFakeProxyChooser final : public IProxyChooser {
public:
    int ChooseFromList(const QString &sCaption, const QString &sPrompt,
                       const QStringList &vItemsShown) override
    {
        ++nCalls;
        sLastCaption = sCaption;
        sLastPrompt = sPrompt;
        vItems = vItemsShown;
        // Stays set after the call, unlike the presenter's callback, and runs again at the next
        // choice.
        if (fnWhileOpen)
            fnWhileOpen();  // what happens while the user has not chosen yet
        return nAnswer;
    }
    std::function<void()> fnWhileOpen;
    int nAnswer = -1;
    int nCalls = 0;
    QString sLastCaption;
    QString sLastPrompt;
    QStringList vItems;
};

class TFakeConfigurationWindow final : public IConfigurationWindow {
public:
    int ShowModal(TValidate & /*controller*/) override
    {
        ++nShown;
        return nResult;
    }
    int nResult = CONFIG_RESULT_CANCEL;
    int nShown = 0;
};
