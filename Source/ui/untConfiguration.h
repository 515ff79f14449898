// The configuration window: every setting on seven pages picked by a
// toolbar. It copies the settings in memory into its controls on every show
// and, on Save, checks and copies them back (untConfigurationRules); the
// controller saves the file and restarts the line from its result.
// One class in three files, by subject, and their shared tables:
//   untConfiguration.cpp          construction, layout and shape, the toolbar, Save
//                                 and Cancel, the handlers, the window on demand
//   untConfigurationControls.cpp  the controls and the seven pages, built once
//   untConfigurationShow.cpp      every show: captions, lists, the form written into
//                                 the controls and read back, enabling by check boxes
//   untConfigurationTables.h      which control holds which value, pages, measures
#pragma once

#include "TWindowDrag.h"
#include "untConfigurationRules.h"
#include "untValidate.h"

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class TfrmConfiguration final : public QDialog, public IConfigurationWindow {
    Q_OBJECT
public:
    static constexpr int kToolButtonWidth = 74;
    static constexpr int kToolButtonHeight = 80;
    static constexpr int kToolPicture = 60;
    static constexpr int kTopPanelHeight = 40;
    static constexpr int kCornerEllipse = 11;

    explicit TfrmConfiguration(QWidget *pParent = nullptr);
    ~TfrmConfiguration() override;

    // Fills the window and runs it modally: 2, 6 or 14.
    [[nodiscard]] int ShowModal(TValidate &controller) override;

    // ---- Handlers (public so that a test drives them as a click would)
    void FormShow(TValidate &controller);
    void SelectPage(TConfigPage_OPT tPage);  // the toolbar buttons
    void cmdAccountSaveClick();
    void cmdAccountCancelClick();
    void cmdCodecAddClick();
    void cmdCodecDelClick();
    void chkSIPProxy2Click();
    void chkCatchTelURLRequestClick();
    void chkIntegratorEnabledClick();
    void genericComponentChange();
    void audioComponentChange();
    void grpIntegratorDblClick();
    void lnkAccountWebSiteClick();
    void cmdCAFileClick();

    [[nodiscard]] int ModalResult() const { return myModalResult; }
    [[nodiscard]] TConfigPage_OPT ActivePage() const;
    // Opens the web-site link (the desktop's browser unless a test replaces it).
    void SetUrlOpener(std::function<void(const QUrl &)> fnOpen) { m_fnOpenUrl = std::move(fnOpen); }
    // Picks the CA file: (caption, folder to start in) -> the chosen path, or
    // empty (the desktop's file dialog unless a test replaces it).
    using TFileChooser = std::function<QString(const QString &, const QString &)>;
    void SetFileChooser(TFileChooser fnChoose) { m_fnChooseFile = std::move(fnChoose); }

protected:
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void reject() override;  // Escape: as Cancel

private:
    // Where each caption comes from, applied on every show.
    struct TCaption {
        QObject *pControl;
        TMessageId nText;
    };

    void CreateControls();
    void CreateTopPanel();
    void CreateToolbar();
    QWidget *CreatePage(TConfigPage_OPT tPage, const char *pGroupName);
    void CreateAccountPage();
    void CreateCodecsPage();
    void CreateDevicesPage();
    void CreateAdvancedPage();
    void CreateNetworkPage();
    void CreateGeneralPage();
    void CreateAboutPage();
    QGroupBox *AddGroup(TConfigPage_OPT tPage, const char *pName, TMessageId nTitle);
    QLineEdit *NewEdit(QGroupBox *pGroup, const char *pName);
    QLineEdit *AddEdit(QGroupBox *pGroup, const char *pName, TMessageId nLabel);
    void AddRow(QGroupBox *pGroup, TMessageId nLabel, std::initializer_list<QWidget *> vControls);
    QAbstractButton *AddCheck(QGroupBox *pGroup, const char *pName, TMessageId nCaption);
    QComboBox *AddChoice(QGroupBox *pGroup, const char *pName, TMessageId nLabel);
    QListWidget *AddDeviceList(TConfigPage_OPT tPage, const char *pGroupName, const char *pListName,
                               TMessageId nTitle);
    void Caption(QObject *pControl, TMessageId nText) { m_vCaptions.push_back({pControl, nText}); }

    void FillCaptions();
    void NamePagesForReader();
    void FillFixedLists();
    void FillDeviceLists();
    void MarkProxyInUse();
    void FillValues();
    void WriteForm(const TConfigurationForm &form);
    [[nodiscard]] TConfigurationForm ReadForm() const;
    void SetCodecLists(const QStringList &vSelected, const QStringList &vAvailable);
    void MarkUnavailableCodecs(QListWidget *pList, bool bSelectable);
    void EnableByChecks();
    void ClearEdits();
    void LayOutPages();
    void ApplyShape();
    void LoadPictures();
    bool HandleDragEvent(QEvent *pEvent);
    void ShowCheckFailure(const TConfigurationCheck &check);
    void MoveCodecBetween(QListWidget *pFrom, QListWidget *pTo);

    int myModalResult = CONFIG_RESULT_CANCEL;
    int mySNCount = 0;
    TValidate *m_pController = nullptr;
    std::function<void(const QUrl &)> m_fnOpenUrl;
    TFileChooser m_fnChooseFile;
    std::vector<TCaption> m_vCaptions;
    QStringList m_vCodecUnavailable;  // codecs the SIP component cannot use

    QWidget *m_ppnlTop = nullptr;
    QLabel *m_plblConfigurations = nullptr;
    QLabel *m_pimgConfigLogo = nullptr;
    QWidget *m_ptbrConfiguration = nullptr;
    QButtonGroup *m_pToolButtons = nullptr;
    std::array<QToolButton *, PAGE_COUNT> m_vToolButton{};
    QStackedWidget *m_ppgcConfiguration = nullptr;
    std::array<QWidget *, PAGE_COUNT> m_vPage{};
    std::array<QGroupBox *, PAGE_COUNT> m_vPageGroup{};
    std::array<QVBoxLayout *, PAGE_COUNT> m_vPageLayout{};
    std::array<QPushButton *, PAGE_COUNT> m_vSave{};
    std::array<QPushButton *, PAGE_COUNT> m_vCancel{};
    std::array<QLabel *, PAGE_COUNT> m_vWebSite{};

    QGroupBox *m_pgrpSIPProxy1 = nullptr;
    QGroupBox *m_pgrpSIPProxy2 = nullptr;
    QGroupBox *m_pgrpIntegrator = nullptr;
    QGroupBox *m_pgrpUserInfo = nullptr;
    QListWidget *m_plstCodecAvailable = nullptr;
    QListWidget *m_plstCodecSelected = nullptr;
    QPushButton *m_pcmdCodecAdd = nullptr;
    QListWidget *m_plstAudioIn = nullptr;
    QListWidget *m_plstAudioOut = nullptr;
    QListWidget *m_plstAudioRing = nullptr;
    QComboBox *m_pcboEnableKeepAlive = nullptr;
    QComboBox *m_pcboCallQOS = nullptr;
    QComboBox *m_pcboMediaQOS = nullptr;
    QComboBox *m_pcboIntegratorMethod = nullptr;
    QComboBox *m_pcboTransport = nullptr;
    QComboBox *m_pcboMediaEncryption = nullptr;
    QLineEdit *m_ptxtSTUNServer = nullptr;
    QLineEdit *m_ptxtTURNServer = nullptr;
    QLineEdit *m_ptxtTURNPassword = nullptr;
    QLineEdit *m_ptxtCAFile = nullptr;
    QPushButton *m_pcmdCAFile = nullptr;
    QGroupBox *m_prdgDTMF = nullptr;
    QButtonGroup *m_pDTMFButtons = nullptr;
    QLineEdit *m_ptxtAppName = nullptr;
    QLineEdit *m_ptxtAppVr = nullptr;

    TWindowDrag m_Drag{*this};
};

// The configuration window, built the first time it is opened: most runs
// never open it, and building its seven pages would delay the main window.
class TConfigurationOnDemand final : public IConfigurationWindow {
public:
    TConfigurationOnDemand();
    ~TConfigurationOnDemand() override;
    [[nodiscard]] int ShowModal(TValidate &controller) override;

private:
    std::unique_ptr<TfrmConfiguration> m_pWindow;
};
