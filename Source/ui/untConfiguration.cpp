#include "untConfiguration.h"

#include "untMessage.h"
#include "untSkin.h"
#include "untTranslate.h"
#include "untVariables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef QEL_PROJECT_VERSION
#define QEL_PROJECT_VERSION "0"
#endif

namespace {

using F = TConfigurationForm;

// ---- Pictures of the window: pictures 0 to 6 of the 60 x 60 list are the
// toolbar, picture 1 of the 190 x 24 list is the logo.
constexpr std::array<const char *, PAGE_COUNT> kImages60x60 = {
    "imgCfgAccount", "imgCfgCodecs", "imgCfgDevices", "imgCfgAdvanced",
    "imgCfgNetwork", "imgCfgGeneral", "imgCfgAbout"};
constexpr const char *kImages190x24Picture1 = "imgConfigLogo";

struct TPageInfo {
    const char *pButton;
    const char *pPage;
    TMessageId nCaption;
};
constexpr std::array<TPageInfo, PAGE_COUNT> kPages = {{
    {"cmdAccount", "tabAccount", TXT_CFG_TAB_ACCOUNT},
    {"cmdCodecs", "tabCodecs", TXT_CFG_TAB_CODECS},
    {"cmdDevices", "tabDevices", TXT_CFG_TAB_DEVICES},
    {"cmdAdvanced", "tabAdvanced", TXT_CFG_TAB_ADVANCED},
    {"cmdNetwork", "tabNetwork", TXT_CFG_TAB_NETWORK},
    {"cmdGeneral", "tabGeneral", TXT_CFG_TAB_GENERAL},
    {"cmdAbout", "tabAbout", TXT_CFG_TAB_ABOUT},
}};

// ---- Which control holds which value of the form.
struct TEditBinding {
    const char *pName;
    QString F::*pValue;
};
const TEditBinding kEdits[] = {
    {"txtUserName", &F::sUserName},
    {"txtDisplayName", &F::sDisplayName},
    {"txtAuthLogin", &F::sAuthLogin},
    {"txtAuthPassword", &F::sAuthPassword},
    {"txtDomain", &F::sDomain},
    {"txtSIPProxy1", &F::sSIPProxy1},
    {"txtSIPProxyAlias1", &F::sSIPProxyAlias1},
    {"txtSIPProxy2", &F::sSIPProxy2},
    {"txtSIPProxyAlias2", &F::sSIPProxyAlias2},
    {"txtRegistrationExpiry", &F::sRegistrationExpiry},
    {"txtEnableKeepAlive", &F::sKeepAliveTime},
    {"txtDTMFVol", &F::sDTMFVol},
    {"txtSIPPort", &F::sSIPPort},
    {"txtRTPPort", &F::sRTPPort},
    {"txtCAFile", &F::sCAFile},
    {"txtSTUNServer", &F::sSTUNServer},
    {"txtTURNServer", &F::sTURNServer},
    {"txtTURNUser", &F::sTURNUser},
    {"txtTURNPassword", &F::sTURNPassword},
    {"txtPrefixTelURLRequest", &F::sTelURLDialPrefix},
    {"txtIntegratorTarget", &F::sIntegratorTarget},
    {"txtIntegratorSeparator1", &F::sIntegratorSeparator1},
    {"txtIntegratorSeparator2", &F::sIntegratorSeparator2},
    {"txtUserInfoName", &F::sUserInfoName},
    {"txtUserInfoMail", &F::sUserInfoMail},
};

struct TCheckBinding {
    const char *pName;
    bool F::*pValue;
};
const TCheckBinding kChecks[] = {
    {"chkSIPProxy2", &F::bAlternativeProxy},
    {"chkRegisterSIPProxy", &F::bRegisterToProxy},
    {"chkAvoidInvalidRequest", &F::bAvoidInvalidRequest},
    {"chkEnableEchoNoiseCancellation", &F::bEnableEchoNoiseCancellation},
    {"chkEnableAGC", &F::bEnableAGC},
    {"chkEnableMicBoost", &F::bEnableMicBoost},
    {"chkCatchTelURLRequest", &F::bEnableTelURLRequest},
    {"chkIntegratorEnabled", &F::bIntegratorEnabled},
    {"chkAutoAnswerEnabled", &F::bAutoAnswerOn},
    {"chkDNDEnabled", &F::bDNDOff},
    {"chkBlockOutgoingCalls", &F::bBlockOutgoingCalls},
    {"chkICE", &F::bICE},
};

struct TChoiceBinding {
    const char *pName;
    int F::*pValue;
};
const TChoiceBinding kChoices[] = {
    {"cboEnableKeepAlive", &F::nKeepAliveChoice},
    {"cboCallQOS", &F::nCallQOS},
    {"cboMediaQOS", &F::nMediaQOS},
    {"cboTransport", &F::nTransport},
    {"cboMediaEncryption", &F::nMediaEncryption},
    {"cboIntegratorMethod", &F::nIntegratorMethod},
};

struct TDeviceBinding {
    const char *pName;
    int F::*pRow;
    std::optional<QString> F::*pText;
};
const TDeviceBinding kDevices[] = {
    {"lstAudioIn", &F::nAudioDeviceIn, &F::sAudioDeviceIn},
    {"lstAudioOut", &F::nAudioDeviceOut, &F::sAudioDeviceOut},
    {"lstAudioRing", &F::nAudioDeviceRing, &F::sAudioDeviceRing},
};

// The check boxes that enable other controls.
struct TEnabler {
    const char *pCheck;
    std::vector<const char *> vControlled;
};
const TEnabler kEnablers[] = {
    {"chkSIPProxy2", {"txtSIPProxy2", "txtSIPProxyAlias2"}},
    {"chkCatchTelURLRequest", {"txtPrefixTelURLRequest"}},
    {"chkIntegratorEnabled",
     {"cboIntegratorMethod", "txtIntegratorTarget", "txtIntegratorSeparator1", "txtIntegratorSeparator2"}},
};

// The voice-encryption choice, in TMediaEncryption_OPT order.
constexpr std::array<TMessageId, MEDIA_ENCRYPTION_NAMES.size()> kEncryptionChoices = {
    TXT_CFG_ENCRYPTION_NONE, TXT_CFG_ENCRYPTION_SRTP, TXT_CFG_ENCRYPTION_REQUIRED};

constexpr int kPageGroupTop = 8;
constexpr int kInnerGroupWidth = 440;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kHiddenTabRow = 22;  // the page control's top lies this far inside the toolbar

const char *const kStyleSheet = R"(
TfrmConfiguration { background: rgb(235, 236, 237); }
TfrmConfiguration QWidget { font-family: "Tahoma", "DejaVu Sans", sans-serif; font-size: 11px; }
TfrmConfiguration QLabel#lblConfigurations {
    font-family: "Open Sans", sans-serif; font-size: 16px; color: rgb(85, 85, 85);
}
TfrmConfiguration QGroupBox[inUse="true"] { font-weight: bold; }
TfrmConfiguration QLineEdit, TfrmConfiguration QListWidget, TfrmConfiguration QComboBox {
    background: white; color: black;
}
TfrmConfiguration QLineEdit:disabled, TfrmConfiguration QComboBox:disabled { background: rgb(240, 240, 240); color: gray; }
TfrmConfiguration QToolButton { border: none; padding: 0; }
TfrmConfiguration QToolButton:checked { background: rgb(214, 220, 228); border-radius: 4px; }
TfrmConfiguration QToolButton:hover { background: rgb(224, 228, 234); border-radius: 4px; }
TfrmConfiguration QToolButton:focus { border: 1px solid #4285f4; border-radius: 4px; }
)";

template <typename T>
T *Named(const QObject *pRoot, const char *pName)
{
    return pRoot->findChild<T *>(QLatin1String(pName));
}

}  // namespace

TfrmConfiguration::TfrmConfiguration(QWidget *pParent)
    : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint),
      m_fnOpenUrl([](const QUrl &url) { QDesktopServices::openUrl(url); }),
      m_fnChooseFile([this](const QString &sCaption, const QString &sStart) {
          return QFileDialog::getOpenFileName(this, sCaption, sStart,
                                              Msg(TXT_CFG_CA_FILTER) + QStringLiteral(";;*"));
      })
{
    setObjectName(QStringLiteral("frmConfiguration"));
    setModal(true);
    setStyleSheet(QLatin1String(kStyleSheet));
    CreateControls();
}

TfrmConfiguration::~TfrmConfiguration() = default;

int TfrmConfiguration::ShowModal(TValidate &controller)
{
    FormShow(controller);
    return exec();
}

// ---- Controls ---------------------------------------------------------------------

void TfrmConfiguration::CreateControls()
{
    CreateTopPanel();
    CreateToolbar();
    m_ppgcConfiguration = new QStackedWidget(this);
    m_ppgcConfiguration->setObjectName(QStringLiteral("pgcConfiguration"));
    CreateAccountPage();
    CreateCodecsPage();
    CreateDevicesPage();
    CreateAdvancedPage();
    CreateNetworkPage();
    CreateGeneralPage();
    CreateAboutPage();

    for (const TEditBinding &edit : kEdits)
        connect(Named<QLineEdit>(this, edit.pName), &QLineEdit::textChanged, this,
                &TfrmConfiguration::genericComponentChange);
    for (const TCheckBinding &check : kChecks)
        connect(Named<QAbstractButton>(this, check.pName), &QAbstractButton::clicked, this,
                &TfrmConfiguration::genericComponentChange);
    for (const TChoiceBinding &choice : kChoices)
        connect(Named<QComboBox>(this, choice.pName), &QComboBox::activated, this,
                &TfrmConfiguration::genericComponentChange);
    connect(m_pDTMFButtons, &QButtonGroup::idClicked, this, &TfrmConfiguration::genericComponentChange);
    for (QListWidget *pList : {m_plstAudioIn, m_plstAudioOut, m_plstAudioRing}) {
        connect(pList, &QListWidget::itemClicked, this, &TfrmConfiguration::audioComponentChange);
        connect(pList, &QListWidget::currentRowChanged, this, &TfrmConfiguration::audioComponentChange);
    }
    connect(Named<QAbstractButton>(this, "chkSIPProxy2"), &QAbstractButton::clicked, this,
            &TfrmConfiguration::chkSIPProxy2Click);
    connect(Named<QAbstractButton>(this, "chkCatchTelURLRequest"), &QAbstractButton::clicked, this,
            &TfrmConfiguration::chkCatchTelURLRequestClick);
    connect(Named<QAbstractButton>(this, "chkIntegratorEnabled"), &QAbstractButton::clicked, this,
            &TfrmConfiguration::chkIntegratorEnabledClick);

    // Dragging: the window's background, the top panel, the logo, the caption.
    for (QWidget *pSurface : {static_cast<QWidget *>(this), m_ppnlTop, static_cast<QWidget *>(m_pimgConfigLogo),
                              static_cast<QWidget *>(m_plblConfigurations)})
        pSurface->installEventFilter(this);
    m_pgrpIntegrator->installEventFilter(this);
}

void TfrmConfiguration::CreateTopPanel()
{
    m_ppnlTop = new QWidget(this);
    m_ppnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_plblConfigurations = new QLabel(m_ppnlTop);
    m_plblConfigurations->setObjectName(QStringLiteral("lblConfigurations"));
    Caption(m_plblConfigurations, TXT_CFG_TITLE);
    m_pimgConfigLogo = new QLabel(m_ppnlTop);
    m_pimgConfigLogo->setObjectName(QStringLiteral("imgConfigLogo"));
    m_pimgConfigLogo->setFixedSize(190, 24);
}

void TfrmConfiguration::CreateToolbar()
{
    m_ptbrConfiguration = new QWidget(this);
    m_ptbrConfiguration->setObjectName(QStringLiteral("tbrConfiguration"));
    m_pToolButtons = new QButtonGroup(this);
    m_pToolButtons->setExclusive(true);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        auto *pButton = new QToolButton(m_ptbrConfiguration);
        pButton->setObjectName(QLatin1String(kPages[i].pButton));
        pButton->setCheckable(true);
        pButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        pButton->setIconSize(QSize(kToolPicture, kToolPicture));
        pButton->setGeometry(i * kToolButtonWidth, 0, kToolButtonWidth, kToolButtonHeight);
        pButton->setFocusPolicy(Qt::TabFocus);  // the keyboard turns the pages too; a click takes no focus
        Caption(pButton, kPages[i].nCaption);
        m_pToolButtons->addButton(pButton, i);
        m_vToolButton[i] = pButton;
    }
    // A button that comes on turns its page, whether a click or a screen
    // reader (which toggles a checkable button rather than clicking it) did it.
    connect(m_pToolButtons, &QButtonGroup::idToggled, this, [this](int nPage, bool bOn) {
        if (bOn)
            SelectPage(static_cast<TConfigPage_OPT>(nPage));
    });
    m_ptbrConfiguration->setFixedSize(PAGE_COUNT * kToolButtonWidth, kToolButtonHeight);
}

QWidget *TfrmConfiguration::CreatePage(TConfigPage_OPT tPage, const char *pGroupName)
{
    auto *pPage = new QWidget;
    pPage->setObjectName(QLatin1String(kPages[tPage].pPage));
    m_ppgcConfiguration->addWidget(pPage);
    m_vPage[tPage] = pPage;

    auto *pGroup = new QGroupBox(pPage);
    pGroup->setObjectName(QLatin1String(pGroupName));
    auto *pLayout = new QVBoxLayout(pGroup);
    pLayout->setContentsMargins(8, 8, 8, 8);
    pLayout->setSpacing(6);
    pLayout->addStretch(1);
    m_vPageGroup[tPage] = pGroup;
    m_vPageLayout[tPage] = pLayout;

    auto button = [&](const char *pPrefix, TMessageId nText, void (TfrmConfiguration::*pHandler)()) {
        auto *pButton = new QPushButton(pPage);
        pButton->setObjectName(QLatin1String(pPrefix) + QLatin1String(kPages[tPage].pPage + 3));
        pButton->setAutoDefault(false);
        pButton->setFixedSize(kButtonWidth, kButtonHeight);
        Caption(pButton, nText);
        connect(pButton, &QPushButton::clicked, this, pHandler);
        return pButton;
    };
    m_vSave[tPage] = button("cmdSave", TXT_CFG_SAVE, &TfrmConfiguration::cmdAccountSaveClick);
    m_vCancel[tPage] = button("cmdCancel", TXT_CFG_CANCEL, &TfrmConfiguration::cmdAccountCancelClick);

    auto *pLink = new QLabel(pPage);
    pLink->setObjectName(QStringLiteral("lnkWebSite") + QLatin1String(kPages[tPage].pPage + 3));
    pLink->setTextFormat(Qt::RichText);
    pLink->setOpenExternalLinks(false);
    pLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    Caption(pLink, TXT_CFG_WEBSITE_LINK);
    connect(pLink, &QLabel::linkActivated, this, &TfrmConfiguration::lnkAccountWebSiteClick);
    m_vWebSite[tPage] = pLink;
    return pPage;
}

QGroupBox *TfrmConfiguration::AddGroup(TConfigPage_OPT tPage, const char *pName, TMessageId nTitle)
{
    auto *pGroup = new QGroupBox(m_vPageGroup[tPage]);
    pGroup->setObjectName(QLatin1String(pName));
    pGroup->setFixedWidth(kInnerGroupWidth);
    auto *pForm = new QFormLayout(pGroup);
    pForm->setContentsMargins(10, 6, 10, 6);
    pForm->setVerticalSpacing(4);
    pForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Caption(pGroup, nTitle);
    QVBoxLayout *pPageLayout = m_vPageLayout[tPage];
    pPageLayout->insertWidget(pPageLayout->count() - 1, pGroup, 0, Qt::AlignHCenter);
    return pGroup;
}

QLineEdit *TfrmConfiguration::NewEdit(QGroupBox *pGroup, const char *pName)
{
    auto *pEdit = new QLineEdit(pGroup);
    pEdit->setObjectName(QLatin1String(pName));
    return pEdit;
}

QLineEdit *TfrmConfiguration::AddEdit(QGroupBox *pGroup, const char *pName, TMessageId nLabel)
{
    QLineEdit *pEdit = NewEdit(pGroup, pName);
    AddRow(pGroup, nLabel, {pEdit});
    return pEdit;
}

// One labelled row of the group: the first control takes the room left by
// the others, and the label names it for a screen reader.
void TfrmConfiguration::AddRow(QGroupBox *pGroup, TMessageId nLabel, std::initializer_list<QWidget *> vControls)
{
    auto *pLabel = new QLabel(pGroup);
    pLabel->setMinimumWidth(150);
    Caption(pLabel, nLabel);
    pLabel->setBuddy(*vControls.begin());
    if (vControls.size() == 1) {
        static_cast<QFormLayout *>(pGroup->layout())->addRow(pLabel, *vControls.begin());
        return;
    }
    auto *pRow = new QHBoxLayout;
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->setSpacing(4);
    for (QWidget *pControl : vControls)
        pRow->addWidget(pControl, pControl == *vControls.begin() ? 1 : 0);
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pLabel, pRow);
}

QAbstractButton *TfrmConfiguration::AddCheck(QGroupBox *pGroup, const char *pName, TMessageId nCaption)
{
    auto *pCheck = new QCheckBox(pGroup);
    pCheck->setObjectName(QLatin1String(pName));
    Caption(pCheck, nCaption);
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pCheck);
    return pCheck;
}

QComboBox *TfrmConfiguration::AddChoice(QGroupBox *pGroup, const char *pName, TMessageId nLabel)
{
    auto *pChoice = new QComboBox(pGroup);
    pChoice->setObjectName(QLatin1String(pName));
    pChoice->setEditable(false);  // no value outside the list
    auto *pLabel = new QLabel(pGroup);
    pLabel->setMinimumWidth(150);
    Caption(pLabel, nLabel);
    pLabel->setBuddy(pChoice);
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pLabel, pChoice);
    return pChoice;
}

void TfrmConfiguration::CreateAccountPage()
{
    CreatePage(PAGE_ACCOUNT, "grpAccount");
    QGroupBox *pAccount = AddGroup(PAGE_ACCOUNT, "grpSIPAccount", TXT_CFG_SIP_ACCOUNT);
    AddEdit(pAccount, "txtUserName", TXT_CFG_USER_NAME);
    AddEdit(pAccount, "txtDisplayName", TXT_CFG_DISPLAY_NAME);
    AddEdit(pAccount, "txtAuthLogin", TXT_CFG_AUTH_LOGIN);
    // Masked; a password field also refuses copy and drag of its text.
    AddEdit(pAccount, "txtAuthPassword", TXT_CFG_AUTH_PASSWORD)->setEchoMode(QLineEdit::Password);
    AddEdit(pAccount, "txtDomain", TXT_CFG_DOMAIN);
    m_pgrpSIPProxy1 = AddGroup(PAGE_ACCOUNT, "grpSIPProxy1", TXT_CFG_MAIN_PROXY);
    AddEdit(m_pgrpSIPProxy1, "txtSIPProxy1", TXT_CFG_PROXY);
    AddEdit(m_pgrpSIPProxy1, "txtSIPProxyAlias1", TXT_CFG_ALIAS);
    m_pgrpSIPProxy2 = AddGroup(PAGE_ACCOUNT, "grpSIPProxy2", TXT_CFG_ALT_PROXY);
    AddCheck(m_pgrpSIPProxy2, "chkSIPProxy2", TXT_CFG_ENABLE_ALT_PROXY);
    AddEdit(m_pgrpSIPProxy2, "txtSIPProxy2", TXT_CFG_PROXY);
    AddEdit(m_pgrpSIPProxy2, "txtSIPProxyAlias2", TXT_CFG_ALIAS);
    QGroupBox *pProxy = AddGroup(PAGE_ACCOUNT, "grpSIPProxy", TXT_CFG_PROXY_GROUP);
    AddCheck(pProxy, "chkRegisterSIPProxy", TXT_CFG_REGISTER_PROXY);
}

void TfrmConfiguration::CreateCodecsPage()
{
    CreatePage(PAGE_CODECS, "grpCodecs");
    QGroupBox *pGroup = AddGroup(PAGE_CODECS, "grpAudioCodec", TXT_CFG_VOICE_CODECS);
    delete pGroup->layout();
    auto *pGrid = new QGridLayout(pGroup);
    pGrid->setContentsMargins(10, 6, 10, 10);
    auto list = [&](const char *pName, TMessageId nLabel, int nColumn) {
        auto *pLabel = new QLabel(pGroup);
        Caption(pLabel, nLabel);
        auto *pList = new QListWidget(pGroup);
        pList->setObjectName(QLatin1String(pName));
        pList->setSelectionMode(QAbstractItemView::SingleSelection);
        pList->setFixedHeight(110);
        pLabel->setBuddy(pList);
        pGrid->addWidget(pLabel, 0, nColumn);
        pGrid->addWidget(pList, 1, nColumn);
        return pList;
    };
    m_plstCodecAvailable = list("lstCodecAvailable", TXT_CFG_CODECS_AVAILABLE, 0);
    m_plstCodecSelected = list("lstCodecSelected", TXT_CFG_CODECS_SELECTED, 2);
    auto *pButtons = new QVBoxLayout;
    m_pcmdCodecAdd = new QPushButton(QStringLiteral(">>"), pGroup);
    m_pcmdCodecAdd->setObjectName(QStringLiteral("cmdCodecAdd"));
    auto *pDel = new QPushButton(QStringLiteral("<<"), pGroup);
    pDel->setObjectName(QStringLiteral("cmdCodecDel"));
    for (QPushButton *pButton : {m_pcmdCodecAdd, pDel}) {
        pButton->setAutoDefault(false);
        pButton->setFixedSize(40, kButtonHeight);
        pButtons->addWidget(pButton);
    }
    pGrid->addLayout(pButtons, 1, 1, Qt::AlignCenter);
    connect(m_pcmdCodecAdd, &QPushButton::clicked, this, &TfrmConfiguration::cmdCodecAddClick);
    connect(pDel, &QPushButton::clicked, this, &TfrmConfiguration::cmdCodecDelClick);
}

QListWidget *TfrmConfiguration::AddDeviceList(TConfigPage_OPT tPage, const char *pGroupName,
                                              const char *pListName, TMessageId nTitle)
{
    QGroupBox *pGroup = AddGroup(tPage, pGroupName, nTitle);
    auto *pList = new QListWidget(pGroup);
    pList->setObjectName(QLatin1String(pListName));
    pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setFixedHeight(80);
    Caption(pList, nTitle);  // named by its group
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pList);
    return pList;
}

void TfrmConfiguration::CreateDevicesPage()
{
    CreatePage(PAGE_DEVICES, "grpDevices");
    m_plstAudioIn = AddDeviceList(PAGE_DEVICES, "grpAudioIn", "lstAudioIn", TXT_CFG_INPUT_DEVICE);
    m_plstAudioOut = AddDeviceList(PAGE_DEVICES, "grpAudioOut", "lstAudioOut", TXT_CFG_OUTPUT_DEVICE);
    m_plstAudioRing = AddDeviceList(PAGE_DEVICES, "grpAudioRing", "lstAudioRing", TXT_CFG_RING_DEVICE);
}

void TfrmConfiguration::CreateAdvancedPage()
{
    CreatePage(PAGE_ADVANCED, "grpAdvanced");
    QGroupBox *pAccount = AddGroup(PAGE_ADVANCED, "grpAdvancedAccount", TXT_CFG_ADV_ACCOUNT);
    AddEdit(pAccount, "txtRegistrationExpiry", TXT_CFG_REREGISTER);
    // The keep-alive choice and its period share one label.
    auto *pKeepAlive = new QWidget(pAccount);
    auto *pRow = new QHBoxLayout(pKeepAlive);
    pRow->setContentsMargins(0, 0, 0, 0);
    m_pcboEnableKeepAlive = new QComboBox(pKeepAlive);
    m_pcboEnableKeepAlive->setObjectName(QStringLiteral("cboEnableKeepAlive"));
    m_pcboEnableKeepAlive->setEditable(false);
    auto *pPeriod = new QLineEdit(pKeepAlive);
    pPeriod->setObjectName(QStringLiteral("txtEnableKeepAlive"));
    pRow->addWidget(m_pcboEnableKeepAlive, 1);
    pRow->addWidget(pPeriod, 1);
    auto *pLabel = new QLabel(pAccount);
    Caption(pLabel, TXT_CFG_KEEP_ALIVE);
    pLabel->setBuddy(m_pcboEnableKeepAlive);
    Caption(pPeriod, TXT_CFG_KEEP_ALIVE);
    static_cast<QFormLayout *>(pAccount->layout())->addRow(pLabel, pKeepAlive);
    AddCheck(pAccount, "chkAvoidInvalidRequest", TXT_CFG_BLOCK_UNAUTH);

    QGroupBox *pVoice = AddGroup(PAGE_ADVANCED, "grpAdvancedVoice", TXT_CFG_ADV_VOICE);
    AddCheck(pVoice, "chkEnableEchoNoiseCancellation", TXT_CFG_ECHO_CANCEL);
    AddCheck(pVoice, "chkEnableAGC", TXT_CFG_AGC);
    AddCheck(pVoice, "chkEnableMicBoost", TXT_CFG_MIC_BOOST);

    m_prdgDTMF = AddGroup(PAGE_ADVANCED, "rdgDTMF", TXT_CFG_DTMF);
    delete m_prdgDTMF->layout();
    auto *pGrid = new QGridLayout(m_prdgDTMF);
    pGrid->setContentsMargins(10, 6, 10, 6);
    m_pDTMFButtons = new QButtonGroup(this);
    for (int i = 0; i < static_cast<int>(DTMF_MODE_NAMES.size()); ++i) {
        auto *pRadio = new QRadioButton(m_prdgDTMF);
        pRadio->setObjectName(QStringLiteral("rdgDTMF%1").arg(i));
        m_pDTMFButtons->addButton(pRadio, i);
        pGrid->addWidget(pRadio, i / 2, i % 2);  // two columns
    }

    QGroupBox *pVolume = AddGroup(PAGE_ADVANCED, "grpDTMFVol", TXT_CFG_DTMF_VOLUME);
    AddEdit(pVolume, "txtDTMFVol", TXT_CFG_VOLUME_RANGE);
}

void TfrmConfiguration::CreateNetworkPage()
{
    CreatePage(PAGE_NETWORK, "grpNetwork");
    AddEdit(AddGroup(PAGE_NETWORK, "grpSIPPort", TXT_CFG_SIP_OPTIONS), "txtSIPPort", TXT_CFG_SIP_PORT);
    AddEdit(AddGroup(PAGE_NETWORK, "grpRTPPort", TXT_CFG_RTP_OPTIONS), "txtRTPPort", TXT_CFG_RTP_PORT);
    QGroupBox *pQoS = AddGroup(PAGE_NETWORK, "grpQOS", TXT_CFG_QOS_OPTIONS);
    m_pcboCallQOS = AddChoice(pQoS, "cboCallQOS", TXT_CFG_SIGNALING_QOS);
    m_pcboMediaQOS = AddChoice(pQoS, "cboMediaQOS", TXT_CFG_MEDIA_QOS);

    QGroupBox *pSecurity = AddGroup(PAGE_NETWORK, "grpSecurity", TXT_CFG_SECURITY_OPTIONS);
    m_pcboTransport = AddChoice(pSecurity, "cboTransport", TXT_CFG_TRANSPORT);
    m_pcboMediaEncryption = AddChoice(pSecurity, "cboMediaEncryption", TXT_CFG_MEDIA_ENCRYPTION);
    // The CA file: typed, or picked with the button beside it.
    m_ptxtCAFile = NewEdit(pSecurity, "txtCAFile");
    m_pcmdCAFile = new QPushButton(QStringLiteral("..."), pSecurity);
    m_pcmdCAFile->setObjectName(QStringLiteral("cmdCAFile"));
    m_pcmdCAFile->setAutoDefault(false);
    m_pcmdCAFile->setFixedSize(28, 22);
    AddRow(pSecurity, TXT_CFG_CA_FILE, {m_ptxtCAFile, m_pcmdCAFile});
    connect(m_pcmdCAFile, &QPushButton::clicked, this, &TfrmConfiguration::cmdCAFileClick);

    // Three rows: the page has no room for five.
    QGroupBox *pNat = AddGroup(PAGE_NETWORK, "grpNAT", TXT_CFG_NAT_OPTIONS);
    m_ptxtSTUNServer = NewEdit(pNat, "txtSTUNServer");
    auto *pchkICE = new QCheckBox(pNat);
    pchkICE->setObjectName(QStringLiteral("chkICE"));
    Caption(pchkICE, TXT_CFG_ICE);
    AddRow(pNat, TXT_CFG_STUN_SERVER, {m_ptxtSTUNServer, pchkICE});
    m_ptxtTURNServer = AddEdit(pNat, "txtTURNServer", TXT_CFG_TURN_SERVER);
    QLineEdit *ptxtTURNUser = NewEdit(pNat, "txtTURNUser");
    m_ptxtTURNPassword = NewEdit(pNat, "txtTURNPassword");
    m_ptxtTURNPassword->setEchoMode(QLineEdit::Password);
    AddRow(pNat, TXT_CFG_TURN_USER, {ptxtTURNUser, m_ptxtTURNPassword});
}

void TfrmConfiguration::CreateGeneralPage()
{
    CreatePage(PAGE_GENERAL, "grpGeneral");
    QGroupBox *pUrl = AddGroup(PAGE_GENERAL, "grpTelURLRequest", TXT_CFG_URL_PROTOCOL);
    AddCheck(pUrl, "chkCatchTelURLRequest", TXT_CFG_CATCH_URL);
    AddEdit(pUrl, "txtPrefixTelURLRequest", TXT_CFG_DIAL_PREFIX);
    m_pgrpIntegrator = AddGroup(PAGE_GENERAL, "grpIntegrator", TXT_CFG_INTEGRATOR);
    AddCheck(m_pgrpIntegrator, "chkIntegratorEnabled", TXT_CFG_ENABLE_INTEGRATOR);
    m_pcboIntegratorMethod = AddChoice(m_pgrpIntegrator, "cboIntegratorMethod", TXT_CFG_METHOD);
    AddEdit(m_pgrpIntegrator, "txtIntegratorTarget", TXT_CFG_TARGET);
    AddEdit(m_pgrpIntegrator, "txtIntegratorSeparator1", TXT_CFG_SEPARATOR1);
    AddEdit(m_pgrpIntegrator, "txtIntegratorSeparator2", TXT_CFG_SEPARATOR2);
    AddCheck(AddGroup(PAGE_GENERAL, "grpAutoAnswer", TXT_CFG_AUTO_ANSWER), "chkAutoAnswerEnabled",
             TXT_CFG_ENABLE_AUTO_ANSWER);
    AddCheck(AddGroup(PAGE_GENERAL, "grpDNDEnabled", TXT_CFG_DND), "chkDNDEnabled", TXT_CFG_DISABLE_DND);
    AddCheck(AddGroup(PAGE_GENERAL, "grpOutgoingCallsEnabled", TXT_CFG_OUTGOING_CALLS), "chkBlockOutgoingCalls",
             TXT_CFG_BLOCK_OUTGOING);
}

void TfrmConfiguration::CreateAboutPage()
{
    CreatePage(PAGE_ABOUT, "grpAbout");
    QGroupBox *pInfo = AddGroup(PAGE_ABOUT, "grpAppInfo", TXT_CFG_TAB_ABOUT);
    delete pInfo->layout();
    pInfo->setFixedHeight(85);
    auto field = [&](const char *pName, TMessageId nLabel, int nTop) {
        auto *pLabel = new QLabel(pInfo);
        Caption(pLabel, nLabel);
        pLabel->setGeometry(10, nTop + 5, 135, 16);
        auto *pEdit = new QLineEdit(pInfo);
        pEdit->setObjectName(QLatin1String(pName));
        pEdit->setReadOnly(true);
        pEdit->setGeometry(150, nTop, kInnerGroupWidth - 160, 22);
        return pEdit;
    };
    m_ptxtAppName = field("txtAppName", TXT_CFG_APP_NAME, 20);
    m_ptxtAppVr = field("txtAppVr", TXT_CFG_APP_VERSION, 50);

    m_pgrpUserInfo = AddGroup(PAGE_ABOUT, "grpUserInfo", TXT_CFG_USER_INFO);
    AddEdit(m_pgrpUserInfo, "txtUserInfoName", TXT_CFG_FULL_NAME);
    AddEdit(m_pgrpUserInfo, "txtUserInfoMail", TXT_CFG_EMAIL);
    m_pgrpUserInfo->hide();
}

// ---- Show -------------------------------------------------------------------------

void TfrmConfiguration::FormShow(TValidate &controller)
{
    m_pController = &controller;
    try {
        FillCaptions();
        ApplyShape();
        FillValues();
    } catch (...) {
        // the window opens with what it has
    }
    // Filling the controls fired their change events: a fresh window is unchanged.
    myModalResult = CONFIG_RESULT_CANCEL;
    mySNCount = 0;
    if (const QScreen *pScreen = QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - rect().center());
}

void TfrmConfiguration::FillCaptions()
{
    setWindowTitle(Msg(TXT_CFG_TITLE) + QStringLiteral(" - ") + Msg(TXT_APP_TITLE));
    for (const TCaption &caption : m_vCaptions) {
        const QString sText = Msg(caption.nText);
        if (auto *pGroup = qobject_cast<QGroupBox *>(caption.pControl))
            pGroup->setTitle(sText);
        else if (auto *pButton = qobject_cast<QAbstractButton *>(caption.pControl))
            pButton->setText(sText);
        else if (auto *pLabel = qobject_cast<QLabel *>(caption.pControl))
            pLabel->setText(sText);
        // Where the language leaves a caption empty, a screen reader still
        // gets a name: the English one. A field is named by its label (a
        // reader finds a label only beside its field, not a row away), a
        // list by its label or group, the keep-alive period by its row.
        QWidget *pNamed = nullptr;
        if (auto *pLabel = qobject_cast<QLabel *>(caption.pControl))
            pNamed = pLabel->buddy();
        else if (qobject_cast<QGroupBox *>(caption.pControl) == nullptr)
            pNamed = qobject_cast<QWidget *>(caption.pControl);
        const bool bShowsName = qobject_cast<QAbstractButton *>(pNamed) != nullptr;
        if (pNamed != nullptr)
            pNamed->setAccessibleName(sText.isEmpty() ? MsgIn(caption.nText, 1) : bShowsName ? QString() : sText);
    }
    NamePagesForReader();
    ClearEdits();
    FillFixedLists();
    FillDeviceLists();
    if (m_pController != nullptr)
        m_pController->GetListCodecUnavailable(m_vCodecUnavailable);
    m_pgrpSIPProxy2->setVisible(true);
    MarkProxyInUse();
    m_pDTMFButtons->button(DTMF_SIPINFO)->setChecked(true);
    m_pcboIntegratorMethod->setCurrentIndex(2);
    m_pgrpUserInfo->hide();
    LoadPictures();
    LayOutPages();
    SelectPage(StartingPage(MyVaxSIPInfo.tSIPState));
}

void TfrmConfiguration::NamePagesForReader()
{
    // A page reads as its toolbar button does; the arrows between the codec
    // lists read as what they do.
    for (int i = 0; i < PAGE_COUNT; ++i) {
        const QString sCaption = Msg(kPages[i].nCaption);
        m_vPage[i]->setAccessibleName(sCaption.isEmpty() ? MsgIn(kPages[i].nCaption, 1) : sCaption);
    }
    m_pcmdCodecAdd->setAccessibleName(Msg(TXT_ACC_CODEC_ADD));
    Named<QAbstractButton>(this, "cmdCodecDel")->setAccessibleName(Msg(TXT_ACC_CODEC_DEL));
}

void TfrmConfiguration::ClearEdits()
{
    for (QLineEdit *pEdit : findChildren<QLineEdit *>())
        pEdit->clear();
}

void TfrmConfiguration::FillFixedLists()
{
    m_pcboEnableKeepAlive->clear();
    m_pcboEnableKeepAlive->addItems({Msg(TXT_CFG_ENABLED), Msg(TXT_CFG_DISABLED)});
    for (QComboBox *pChoice : {m_pcboCallQOS, m_pcboMediaQOS}) {
        pChoice->clear();
        for (const char *pName : QOS_LEVEL_NAMES)
            pChoice->addItem(QString::fromUtf8(pName));
    }
    for (int i = 0; i < static_cast<int>(DTMF_MODE_NAMES.size()); ++i)
        m_pDTMFButtons->button(i)->setText(QString::fromUtf8(DTMF_MODE_NAMES[static_cast<std::size_t>(i)]));
    m_pcboIntegratorMethod->clear();
    for (const char *pName : INTEGRATOR_METHOD_NAMES)
        m_pcboIntegratorMethod->addItem(QString::fromUtf8(pName));
    m_pcboTransport->clear();
    for (const char *pName : TRANSPORT_NAMES)
        m_pcboTransport->addItem(QString::fromUtf8(pName));
    m_pcboMediaEncryption->clear();
    for (TMessageId nChoice : kEncryptionChoices)
        m_pcboMediaEncryption->addItem(Msg(nChoice));
    m_ptxtCAFile->setPlaceholderText(Msg(TXT_CFG_CA_SYSTEM));
    m_ptxtSTUNServer->setPlaceholderText(Msg(TXT_CFG_NAT_NONE));
    m_ptxtTURNServer->setPlaceholderText(Msg(TXT_CFG_NAT_NONE));
    // The password shares its row with the user, whose label names that one.
    m_ptxtTURNPassword->setPlaceholderText(Msg(TXT_CFG_TURN_PASSWORD));
    m_ptxtTURNPassword->setAccessibleName(Msg(TXT_CFG_TURN_PASSWORD));
    m_pcmdCAFile->setToolTip(Msg(TXT_CFG_CA_CHOOSE));
    m_pcmdCAFile->setAccessibleName(Msg(TXT_CFG_CA_CHOOSE));
}

void TfrmConfiguration::FillDeviceLists()
{
    // A list keeps what it showed when the component names no device.
    auto refill = [](QListWidget *pList, const QStringList &vNames) {
        if (vNames.isEmpty())
            return;
        pList->clear();
        pList->addItems(vNames);
    };
    QStringList vInputs;
    QStringList vOutputs;
    if (m_pController != nullptr) {
        m_pController->GetListAudioDeviceIn(vInputs);
        m_pController->GetListAudioDeviceOut(vOutputs);
    }
    refill(m_plstAudioIn, vInputs);
    refill(m_plstAudioOut, vOutputs);
    refill(m_plstAudioRing, vOutputs);
}

void TfrmConfiguration::MarkProxyInUse()
{
    const bool bMain = MyAppInfo.bUsingMainProxy;
    const std::pair<QGroupBox *, TMessageId> vGroups[] = {{m_pgrpSIPProxy1, TXT_CFG_MAIN_PROXY},
                                                          {m_pgrpSIPProxy2, TXT_CFG_ALT_PROXY}};
    for (const auto &[pGroup, nTitle] : vGroups) {
        const bool bInUse = (pGroup == m_pgrpSIPProxy1) == bMain;
        pGroup->setTitle(Msg(nTitle) + (bInUse ? Msg(TXT_CFG_IN_USE) : QString()));
        pGroup->setProperty("inUse", bInUse);
        pGroup->style()->unpolish(pGroup);
        pGroup->style()->polish(pGroup);
    }
}

void TfrmConfiguration::LoadPictures()
{
    for (int i = 0; i < PAGE_COUNT; ++i)
        m_vToolButton[i]->setIcon(QIcon(SkinPicture(QLatin1String(kImages60x60[i]), QSize(kToolPicture, kToolPicture))));
    m_pimgConfigLogo->setPixmap(SkinPicture(QLatin1String(kImages190x24Picture1), QSize(190, 24)));
}

void TfrmConfiguration::FillValues()
{
    WriteForm(ConfigurationFormFromSettings());
    m_ptxtAppName->setText(Msg(TXT_APP_TITLE));
    m_ptxtAppVr->setText(QStringLiteral(QEL_PROJECT_VERSION) + MyAppInfo.sCustomBuild);
}

void TfrmConfiguration::WriteForm(const TConfigurationForm &form)
{
    for (const TEditBinding &edit : kEdits)
        Named<QLineEdit>(this, edit.pName)->setText(form.*edit.pValue);
    for (const TCheckBinding &check : kChecks)
        Named<QAbstractButton>(this, check.pName)->setChecked(form.*check.pValue);
    for (const TChoiceBinding &choice : kChoices) {
        auto *pChoice = Named<QComboBox>(this, choice.pName);
        if (form.*choice.pValue >= 0 && form.*choice.pValue < pChoice->count())
            pChoice->setCurrentIndex(form.*choice.pValue);
    }
    if (QAbstractButton *pMode = m_pDTMFButtons->button(form.nDTMF))
        pMode->setChecked(true);
    SetCodecLists(form.vCodecSelected, form.vCodecAvailable);
    for (const TDeviceBinding &device : kDevices) {
        auto *pList = Named<QListWidget>(this, device.pName);
        pList->clearSelection();
        pList->setCurrentRow(-1);
        const int nRow = form.*device.pRow;
        if (nRow >= 0 && nRow < pList->count())
            pList->setCurrentRow(nRow);
    }
    EnableByChecks();
}

TConfigurationForm TfrmConfiguration::ReadForm() const
{
    TConfigurationForm form;
    for (const TEditBinding &edit : kEdits)
        form.*edit.pValue = Named<QLineEdit>(this, edit.pName)->text();
    for (const TCheckBinding &check : kChecks)
        form.*check.pValue = Named<QAbstractButton>(this, check.pName)->isChecked();
    for (const TChoiceBinding &choice : kChoices)
        form.*choice.pValue = Named<QComboBox>(this, choice.pName)->currentIndex();
    form.nDTMF = m_pDTMFButtons->checkedId();
    for (int i = 0; i < m_plstCodecSelected->count(); ++i)
        form.vCodecSelected << m_plstCodecSelected->item(i)->text();
    for (int i = 0; i < m_plstCodecAvailable->count(); ++i)
        form.vCodecAvailable << m_plstCodecAvailable->item(i)->text();
    for (const TDeviceBinding &device : kDevices) {
        const QList<QListWidgetItem *> vSelected = Named<QListWidget>(this, device.pName)->selectedItems();
        form.*device.pRow = vSelected.isEmpty() ? -1 : Named<QListWidget>(this, device.pName)->row(vSelected[0]);
        if (!vSelected.isEmpty())
            form.*device.pText = vSelected[0]->text();
    }
    return form;
}

void TfrmConfiguration::SetCodecLists(const QStringList &vSelected, const QStringList &vAvailable)
{
    m_plstCodecSelected->clear();
    m_plstCodecSelected->addItems(vSelected);
    m_plstCodecAvailable->clear();
    m_plstCodecAvailable->addItems(vAvailable);
    MarkUnavailableCodecs(m_plstCodecAvailable, false);
    MarkUnavailableCodecs(m_plstCodecSelected, true);
}

// A codec the engine lacks is greyed and says so; it cannot be added, and
// one that an older settings file selected can still be taken away.
void TfrmConfiguration::MarkUnavailableCodecs(QListWidget *pList, bool bSelectable)
{
    for (int i = 0; i < pList->count(); ++i) {
        QListWidgetItem *pItem = pList->item(i);
        if (!m_vCodecUnavailable.contains(pItem->text()))
            continue;
        pItem->setToolTip(Msg(MSG_4014));
        pItem->setData(Qt::AccessibleDescriptionRole, Msg(MSG_4014));
        pItem->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        if (!bSelectable)
            pItem->setFlags(pItem->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    }
}

void TfrmConfiguration::EnableByChecks()
{
    for (const TEnabler &enabler : kEnablers) {
        const bool bOn = Named<QAbstractButton>(this, enabler.pCheck)->isChecked();
        for (const char *pName : enabler.vControlled)
            Named<QWidget>(this, pName)->setEnabled(bOn);
    }
}

// ---- Layout -----------------------------------------------------------------------

void TfrmConfiguration::LayOutPages()
{
    const int nToolbarTop = kTopPanelHeight;
    const int nToolbarWidth = PAGE_COUNT * kToolButtonWidth;
    const int nPageWidth = nToolbarWidth - 4;
    const int nGroupHeight = m_vPageGroup[PAGE_ACCOUNT]->sizeHint().height();
    const int nPageHeight = nGroupHeight + kPageGroupTop + kButtonHeight + 52;
    const int nWindowWidth = nPageWidth + 5;
    const int nWindowHeight = nToolbarTop + kToolButtonHeight + nPageHeight - 19;

    setFixedSize(nWindowWidth, nWindowHeight);
    m_ppnlTop->setGeometry(0, 0, nWindowWidth, kTopPanelHeight);
    m_plblConfigurations->setGeometry(10, 0, nWindowWidth - 210, kTopPanelHeight);
    m_pimgConfigLogo->move(nWindowWidth - 8 - m_pimgConfigLogo->width(),
                           (kTopPanelHeight - m_pimgConfigLogo->height()) / 2);
    m_ptbrConfiguration->move(0, nToolbarTop);
    // The page control starts inside the toolbar by the height of the tab row
    // it does not draw; its pages begin right under the toolbar.
    const int nControlTop = nToolbarTop + kToolButtonHeight - kHiddenTabRow;
    m_ppgcConfiguration->setGeometry(2, nControlTop + kHiddenTabRow, nPageWidth, nPageHeight - kHiddenTabRow);

    const int nBelowGroup = kPageGroupTop + nGroupHeight;
    for (int i = 0; i < PAGE_COUNT; ++i) {
        m_vPageGroup[i]->setGeometry(10, kPageGroupTop, nPageWidth - 20, nGroupHeight);
        m_vCancel[i]->move(nPageWidth - 10 - kButtonWidth, nBelowGroup + 15);
        m_vSave[i]->move(m_vCancel[i]->x() - 10 - kButtonWidth, nBelowGroup + 15);
        m_vWebSite[i]->adjustSize();
        m_vWebSite[i]->move(10, nBelowGroup + 23);
    }
}

void TfrmConfiguration::ApplyShape()
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

// ---- Pages ------------------------------------------------------------------------

void TfrmConfiguration::SelectPage(TConfigPage_OPT tPage)
{
    if (tPage < 0 || tPage >= PAGE_COUNT)
        return;
    m_ppgcConfiguration->setCurrentIndex(tPage);
    m_vToolButton[tPage]->setChecked(true);
}

TConfigPage_OPT TfrmConfiguration::ActivePage() const
{
    return static_cast<TConfigPage_OPT>(m_ppgcConfiguration->currentIndex());
}

// ---- Save and Cancel ---------------------------------------------------------------

void TfrmConfiguration::cmdAccountSaveClick()
{
    try {
        const TConfigurationForm form = ReadForm();
        if (const std::optional<TConfigurationCheck> check = ApplyConfigurationForm(form)) {
            ShowCheckFailure(*check);
            return;
        }
        // A warning only: the choice is the user's, and the save goes through.
        if (VoiceKeysTravelInClear(form, MyAppInfo.bUsingMainProxy))
            ShowMessageBox(MB_KIND_WARNING, Msg(MSG_2009));
        done(myModalResult);
    } catch (...) {
        done(CONFIG_RESULT_CANCEL);
    }
}

void TfrmConfiguration::ShowCheckFailure(const TConfigurationCheck &check)
{
    ShowMessageBox(MB_KIND_ERROR, check.Text());
    SelectPage(check.tPage);
    if (auto *pFocus = findChild<QWidget *>(check.sFocus))
        pFocus->setFocus(Qt::OtherFocusReason);
}

void TfrmConfiguration::cmdAccountCancelClick()
{
    done(CONFIG_RESULT_CANCEL);
}

void TfrmConfiguration::reject()
{
    cmdAccountCancelClick();
}

// ---- Codecs, check boxes, change tracking ------------------------------------------

void TfrmConfiguration::MoveCodecBetween(QListWidget *pFrom, QListWidget *pTo)
{
    const QList<QListWidgetItem *> vSelected = pFrom->selectedItems();
    if (vSelected.isEmpty())
        return;
    TConfigurationForm form = ReadForm();
    const bool bAdding = pFrom == m_plstCodecAvailable && pTo == m_plstCodecSelected;
    QStringList &vFrom = bAdding ? form.vCodecAvailable : form.vCodecSelected;
    QStringList &vTo = bAdding ? form.vCodecSelected : form.vCodecAvailable;
    if (!MoveCodec(vFrom, vTo, pFrom->row(vSelected[0])))
        return;
    SetCodecLists(form.vCodecSelected, form.vCodecAvailable);
    genericComponentChange();
}

void TfrmConfiguration::cmdCodecAddClick()
{
    MoveCodecBetween(m_plstCodecAvailable, m_plstCodecSelected);
}

void TfrmConfiguration::cmdCodecDelClick()
{
    MoveCodecBetween(m_plstCodecSelected, m_plstCodecAvailable);
}

void TfrmConfiguration::cmdCAFileClick()
{
    if (!m_fnChooseFile)
        return;
    const QString sCurrent = m_ptxtCAFile->text().trimmed();
    const QString sStart = sCurrent.isEmpty() ? QStringLiteral("/etc/ssl/certs") : QFileInfo(sCurrent).absolutePath();
    const QString sChosen = m_fnChooseFile(Msg(TXT_CFG_CA_CHOOSE), sStart);
    if (!sChosen.isEmpty())
        m_ptxtCAFile->setText(sChosen);  // a change, as typing it would be
}

void TfrmConfiguration::chkSIPProxy2Click()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::chkCatchTelURLRequestClick()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::chkIntegratorEnabledClick()
{
    EnableByChecks();
    genericComponentChange();
}

void TfrmConfiguration::genericComponentChange()
{
    myModalResult = ResultAfterChange(myModalResult);
}

void TfrmConfiguration::audioComponentChange()
{
    myModalResult = ResultAfterDeviceClick(myModalResult);
}

// ---- Diagnostic, link, dragging ------------------------------------------------------

void TfrmConfiguration::grpIntegratorDblClick()
{
    const std::optional<QString> sBalloon = IntegratorDoubleClick(mySNCount, MyAppInfo.nCountSIPMsgNotify);
    if (sBalloon && m_pController != nullptr)
        m_pController->ShowTrayIconMessage(MSG_TRAYINFO, *sBalloon, 5);
}

void TfrmConfiguration::lnkAccountWebSiteClick()
{
    if (m_fnOpenUrl)
        m_fnOpenUrl(QUrl(QString::fromLatin1(MAKER_WEBSITE_URL)));
}

bool TfrmConfiguration::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pWatched == m_pgrpIntegrator) {
        if (pEvent->type() == QEvent::MouseButtonDblClick)
            grpIntegratorDblClick();
        return false;
    }
    if (pWatched == this && pEvent->type() == QEvent::MouseButtonPress) {
        // Only the bare background drags, not a press handed up by a control.
        const auto *pMouse = static_cast<QMouseEvent *>(pEvent);
        if (childAt(pMouse->position().toPoint()) != nullptr)
            return false;
    }
    return HandleDragEvent(pEvent) || QDialog::eventFilter(pWatched, pEvent);
}

bool TfrmConfiguration::HandleDragEvent(QEvent *pEvent)
{
    const TWindowDrag::TStep tStep = m_Drag.Handle(pEvent);
    return tStep == TWindowDrag::DRAG_STARTED || tStep == TWindowDrag::DRAG_MOVED
           || tStep == TWindowDrag::DRAG_ENDED;
}

TConfigurationOnDemand::TConfigurationOnDemand() = default;
TConfigurationOnDemand::~TConfigurationOnDemand() = default;

int TConfigurationOnDemand::ShowModal(TValidate &controller)
{
    if (!m_pWindow)
        m_pWindow = std::make_unique<TfrmConfiguration>();
    return m_pWindow->ShowModal(controller);
}
