/*
 * Ties the lug and the panel to the main window: Create makes both as its child windows and asks
 * the controller to fill the list, and the other methods move, hide, restore or rebuild them.
 * Until Create has run, those methods do nothing or return false. Both windows are held in
 * QPointers, which turn null when Qt deletes the widget, so the methods test them before use.
 * Whether the panel is open is remembered by the panel itself.
 */
#include "untSlideFormHost.h"

#include "untImageList.h"
#include "untSkin.h"
#include "untSlideForm.h"
#include "untSlideFormLug.h"
#include "untSlideFormRules.h"
#include "untValidate.h"
#include "untViewPorts.h"

#include <QWidget>

TCallHistorySlide::TCallHistorySlide(QWidget &mainWindow, TValidate &controller, IPrincipalView &mainView,
                                     const TImageLists &lists)
    : m_MainWindow(mainWindow), m_Controller(controller), m_MainView(mainView), m_Lists(lists)
{
}

TCallHistorySlide::~TCallHistorySlide()
{
    // Gone before the main window's image lists they draw from.
    delete m_pPanel.data();
    delete m_pLug.data();
}

bool TCallHistorySlide::Exists() const
{
    return m_pPanel != nullptr;
}

TfrmSlideFormLeftLug *TCallHistorySlide::Lug() const
{
    return m_pLug;
}

TfrmSlideFormLeft *TCallHistorySlide::Panel() const
{
    return m_pPanel;
}

bool TCallHistorySlide::Create()
{
    if (Exists())
        return true;
    try {
        const TSlidePlacement place =
            SlidePlacement(m_MainWindow.geometry(), TfrmSlideFormLeftLug::kPictureSize, false);
        // Exists() looks at the panel alone, so a lug left over from an attempt that failed later
        // is kept and used again.
        if (m_pLug == nullptr) {
            m_pLug = new TfrmSlideFormLeftLug(
                &m_MainWindow, SkinPicture(QStringLiteral("imgSlideFormLeftLug"), TfrmSlideFormLeftLug::kPictureSize));
            m_pLug->setGeometry(place.rLug);
            // Shown with the main window: a phone that waits in the tray shows it on its restore.
            m_pLug->setVisible(m_MainWindow.isVisible() && !m_MainWindow.isMinimized());
            m_MainWindow.raise();
        }
        // The lambda holds this object's address. The destructor deletes the panel, and the
        // function with it, before the object is gone.
        auto *pPanel = new TfrmSlideFormLeft(&m_MainWindow, m_Lists.imlImages60x60, m_Lists.imlImages16x16,
                                             [this](const QString &sNumber) {
                                                 // The number shown is the typed one, should
                                                 // the call not go out and the agent edit it.
                                                 MyWindowComponentInfo.sDigits = sNumber;
                                                 m_MainView.SetcboNumberText(sNumber);
                                                 m_Controller.Dial(sNumber);
                                             });
        pPanel->setGeometry(place.rPanel);
        pPanel->hide();
        m_MainWindow.raise();
        // Stored once the panel is placed and hidden, but before the list is filled, since
        // RebuildCallHistory returns false while m_pPanel is null.
        m_pPanel = pPanel;
        m_pLug->SetPanel(pPanel);
        return m_Controller.UpdateLastCalls(QString(), CALL_NONE, false, false, false, true);
    } catch (...) {
        return false;
    }
}

void TCallHistorySlide::FollowMainWindow()
{
    try {
        if (m_pPanel == nullptr)
            return;
        // While dragging, the panel's height centres both windows.
        const int nLugWidth = m_pLug != nullptr ? m_pLug->width() : TfrmSlideFormLeftLug::kPictureSize.width();
        const TSlidePlacement place = SlidePlacement(m_MainWindow.geometry(), QSize(nLugWidth, m_pPanel->height()),
                                                     m_pPanel->PanelOpen());
        m_pPanel->move(place.rPanel.topLeft());
        if (m_pLug != nullptr)
            m_pLug->move(place.rLug.topLeft());
    } catch (...) {
        // the windows stay where they are
    }
}

void TCallHistorySlide::HideWithMainWindow()
{
    for (QWidget *pWindow : {static_cast<QWidget *>(m_pLug.data()), static_cast<QWidget *>(m_pPanel.data())})
        if (pWindow != nullptr)
            pWindow->hide();
}

void TCallHistorySlide::RestoreWithMainWindow()
{
    // HideWithMainWindow leaves PanelOpen() as it was, so a panel that was out when the main
    // window went away comes back, and a closed one stays hidden.
    if (m_pPanel != nullptr && m_pPanel->PanelOpen())
        m_pPanel->showNormal();
    if (m_pLug != nullptr)
        m_pLug->showNormal();
}

bool TCallHistorySlide::RebuildCallHistory()
{
    return m_pPanel != nullptr && m_pPanel->RebuildCallHistory();
}
