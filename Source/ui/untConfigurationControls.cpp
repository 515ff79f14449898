// TfrmConfiguration: its controls, built once: the top panel, the toolbar
// and the seven pages with their groups, edits, checks and lists.
#include "untConfiguration.h"
#include "untConfigurationTables.h"

#include "untMessage.h"
#include "untSkin.h"
#include "untTranslate.h"
#include "untVariables.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace ConfigurationTables;

// ---- Controls ---------------------------------------------------------------------

void TfrmConfiguration::CreateControls()
{
    // The order matters: CreatePage adds its page to m_ppgcConfiguration, so the stack must exist
    // before the first page, and the pages enter it in the order of these calls. The toolbar can
    // come earlier because building it checks no button, so its toggle handler does not run yet.
    // The connections further down need the finished pages, since they look controls up by object
    // name or use members that the page methods set.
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

    // The tables and the pages meet by object name alone: a name in kEdits, kChecks or kChoices
    // must be one that a page method gave to a control of the matching class. textChanged also
    // fires when code sets the text, so ClearEdits and WriteForm reach genericComponentChange as
    // well; FormShow resets the change state after them for that reason.
    for (const TEditBinding &edit : kEdits)
        connect(Named<QLineEdit>(this, edit.pName), &QLineEdit::textChanged, this,
                &TfrmConfiguration::genericComponentChange);
    // clicked comes from the user and not from setChecked, so WriteForm can set the boxes without
    // reporting a change. The price is that whatever depends on a box must be brought up to date
    // by hand after filling, which EnableByChecks does.
    for (const TCheckBinding &check : kChecks)
        connect(Named<QAbstractButton>(this, check.pName), &QAbstractButton::clicked, this,
                &TfrmConfiguration::genericComponentChange);
    // activated reports a choice made by the user, even when the same entry is picked again, and
    // stays silent on setCurrentIndex. currentIndexChanged would also fire while the lists are
    // refilled on show.
    for (const TChoiceBinding &choice : kChoices)
        connect(Named<QComboBox>(this, choice.pName), &QComboBox::activated, this,
                &TfrmConfiguration::genericComponentChange);
    connect(m_pDTMFButtons, &QButtonGroup::idClicked, this, &TfrmConfiguration::genericComponentChange);
    // Two signals because neither covers both ways of choosing: the arrow keys move the current
    // row without a click, and a click on the row that is already current changes no row. A click
    // on another row raises both, so audioComponentChange must bear being called twice for one
    // choice. Filling the lists on show can raise currentRowChanged too.
    for (QListWidget *pList : {m_plstAudioIn, m_plstAudioOut, m_plstAudioRing}) {
        connect(pList, &QListWidget::itemClicked, this, &TfrmConfiguration::audioComponentChange);
        connect(pList, &QListWidget::currentRowChanged, this, &TfrmConfiguration::audioComponentChange);
    }
    // These connections come on top of the loop over kChecks. Qt calls slots in the order they
    // were connected, so for a box that is also in that table genericComponentChange runs before
    // the handler named here.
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
    // QGroupBox has no double-click signal, so the events of this group go through the same event
    // filter as the drag surfaces; eventFilter has to tell them apart by the watched object.
    m_pgrpIntegrator->installEventFilter(this);
}

void TfrmConfiguration::CreateTopPanel()
{
    m_ppnlTop = new QWidget(this);
    m_ppnlTop->setObjectName(QStringLiteral("pnlTop"));
    m_plblConfigurations = new QLabel(m_ppnlTop);
    m_plblConfigurations->setObjectName(QStringLiteral("lblConfigurations"));
    // Caption stores the control and the message number and sets no text. FillCaptions puts the
    // texts in on every show, so a control built here stays blank until the first FormShow, and a
    // change of language is picked up by the next one.
    Caption(m_plblConfigurations, TXT_CFG_TITLE);
    m_pimgConfigLogo = new QLabel(m_ppnlTop);
    m_pimgConfigLogo->setObjectName(QStringLiteral("imgConfigLogo"));
    // The same 190 by 24 that LoadPictures asks for the logo; change both together, or the picture
    // no longer fills its label.
    m_pimgConfigLogo->setFixedSize(190, 24);
}

void TfrmConfiguration::CreateToolbar()
{
    m_ptbrConfiguration = new QWidget(this);
    m_ptbrConfiguration->setObjectName(QStringLiteral("tbrConfiguration"));
    m_pToolButtons = new QButtonGroup(this);
    // Exclusive means that checking one button unchecks the one before it, so the toolbar shows a
    // single current page without further code.
    m_pToolButtons->setExclusive(true);
    for (int i = 0; i < PAGE_COUNT; ++i) {
        auto *pButton = new QToolButton(m_ptbrConfiguration);
        pButton->setObjectName(QLatin1String(kPages[i].pButton));
        pButton->setCheckable(true);
        pButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        pButton->setIconSize(QSize(kToolPicture, kToolPicture));
        // The buttons are placed by hand, side by side without gaps: button 2 starts at 2 * 74 =
        // 148. The fixed size set at the end of the method follows from the same constants, 7 * 74
        // = 518 wide for the seven pages, so a new page widens the bar by itself.
        pButton->setGeometry(i * kToolButtonWidth, 0, kToolButtonWidth, kToolButtonHeight);
        pButton->setFocusPolicy(Qt::TabFocus);  // the keyboard turns the pages too; a click takes no focus
        Caption(pButton, kPages[i].nCaption);
        // The id is the page's index in kPages, and the toggle handler casts it straight back to
        // TConfigPage_OPT. The table must therefore stay in the order of the enumeration.
        m_pToolButtons->addButton(pButton, i);
        m_vToolButton[i] = pButton;
    }
    // A button that comes on turns its page, whether a click or a screen
    // reader (which toggles a checkable button rather than clicking it) did it.
    connect(m_pToolButtons, &QButtonGroup::idToggled, this, [this](int nPage, bool bOn) {
        // One change of page toggles two buttons, the old one off and the new one on. Without this
        // test SelectPage would also run for the page being left.
        if (bOn)
            SelectPage(static_cast<TConfigPage_OPT>(nPage));
    });
    m_ptbrConfiguration->setFixedSize(PAGE_COUNT * kToolButtonWidth, kToolButtonHeight);
}

// Must run before AddGroup or AddDeviceList for the same page, because it fills the m_vPageGroup
// and m_vPageLayout entries they build on; until then those are null. It also gives the page its
// own Save, Cancel and web-site link, which belong to the page and not to the outer group, so they
// are outside the group's layout.
QWidget *TfrmConfiguration::CreatePage(TConfigPage_OPT tPage, const char *pGroupName)
{
    // Created without a parent; addWidget below hands the page to the stack, which then owns and
    // deletes it.
    auto *pPage = new QWidget;
    pPage->setObjectName(QLatin1String(kPages[tPage].pPage));
    m_ppgcConfiguration->addWidget(pPage);
    m_vPage[tPage] = pPage;

    auto *pGroup = new QGroupBox(pPage);
    pGroup->setObjectName(QLatin1String(pGroupName));
    auto *pLayout = new QVBoxLayout(pGroup);
    pLayout->setContentsMargins(8, 8, 8, 8);
    pLayout->setSpacing(6);
    // The stretch stays the last item of the layout and takes the spare height, so the groups that
    // AddGroup puts in front of it are packed at the top of the page.
    pLayout->addStretch(1);
    m_vPageGroup[tPage] = pGroup;
    m_vPageLayout[tPage] = pLayout;

    auto button = [&](const char *pPrefix, TMessageId nText, void (TfrmConfiguration::*pHandler)()) {
        auto *pButton = new QPushButton(pPage);
        // Skips the first three characters of the page's object name, so that a page called
        // abcRest would get cmdSaveRest and cmdCancelRest. Every pPage in kPages needs at least
        // three characters, or the pointer runs past the end of the string. The web-site link
        // below is named the same way.
        pButton->setObjectName(QLatin1String(pPrefix) + QLatin1String(kPages[tPage].pPage + 3));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // would then press one of them. The other push buttons of this window switch it off for
        // the same reason.
        pButton->setAutoDefault(false);
        pButton->setFixedSize(kButtonWidth, kButtonHeight);
        Caption(pButton, nText);
        connect(pButton, &QPushButton::clicked, this, pHandler);
        return pButton;
    };
    // All pages share these two handlers, whatever the word Account in their names suggests: Save
    // and Cancel concern the whole window and not just the page they are pressed on.
    m_vSave[tPage] = button("cmdSave", TXT_CFG_SAVE, &TfrmConfiguration::cmdAccountSaveClick);
    m_vCancel[tPage] = button("cmdCancel", TXT_CFG_CANCEL, &TfrmConfiguration::cmdAccountCancelClick);

    auto *pLink = new QLabel(pPage);
    pLink->setObjectName(QStringLiteral("lnkWebSite") + QLatin1String(kPages[tPage].pPage + 3));
    pLink->setTextFormat(Qt::RichText);
    // With this off the label opens nothing itself and emits linkActivated instead, which leads
    // the click to lnkAccountWebSiteClick and from there allows the opener to be replaced.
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
    // AddRow, AddCheck, AddChoice and AddDeviceList cast the group's layout to QFormLayout without
    // checking it. A group that swaps this layout for another, as the codec, DTMF and
    // application-info groups do, must not be passed to them afterwards.
    auto *pForm = new QFormLayout(pGroup);
    pForm->setContentsMargins(10, 6, 10, 6);
    pForm->setVerticalSpacing(4);
    pForm->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Caption(pGroup, nTitle);
    QVBoxLayout *pPageLayout = m_vPageLayout[tPage];
    // count() - 1 is the place just before the closing stretch. On a new page count() is 1, so the
    // first group goes in at 0; the second finds 2 and goes in at 1. Groups thus appear in the
    // order of the AddGroup calls.
    pPageLayout->insertWidget(pPageLayout->count() - 1, pGroup, 0, Qt::AlignHCenter);
    return pGroup;
}

QLineEdit *TfrmConfiguration::NewEdit(QGroupBox *pGroup, const char *pName)
{
    // The edit gets an owner and a name but no place in the form: the caller must still hand it to
    // AddRow. AddEdit does both for the usual case of one edit per row.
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
    // The same minimum as in AddChoice, so that fields line up from row to row and from group to
    // group as long as no caption is wider than 150.
    pLabel->setMinimumWidth(150);
    Caption(pLabel, nLabel);
    // Needs at least one control, since the first is read without a test. The buddy is also what
    // FillCaptions names for a screen reader, so the further controls of a row get no name from
    // this label: the ICE box has its own caption, and FillFixedLists names the TURN password and
    // the button beside the CA file.
    pLabel->setBuddy(*vControls.begin());
    if (vControls.size() == 1) {
        static_cast<QFormLayout *>(pGroup->layout())->addRow(pLabel, *vControls.begin());
        return;
    }
    auto *pRow = new QHBoxLayout;
    pRow->setContentsMargins(0, 0, 0, 0);
    pRow->setSpacing(4);
    // Stretch 1 for the first control and 0 for the rest. In the CA file row the edit grows with
    // the group while the button keeps its 28 pixels.
    for (QWidget *pControl : vControls)
        pRow->addWidget(pControl, pControl == *vControls.begin() ? 1 : 0);
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pLabel, pRow);
}

QAbstractButton *TfrmConfiguration::AddCheck(QGroupBox *pGroup, const char *pName, TMessageId nCaption)
{
    auto *pCheck = new QCheckBox(pGroup);
    pCheck->setObjectName(QLatin1String(pName));
    Caption(pCheck, nCaption);
    // addRow with a single widget spans both columns. The box carries its caption itself, so there
    // is no label and no buddy here.
    static_cast<QFormLayout *>(pGroup->layout())->addRow(pCheck);
    return pCheck;
}

QComboBox *TfrmConfiguration::AddChoice(QGroupBox *pGroup, const char *pName, TMessageId nLabel)
{
    // The box is empty until FillFixedLists adds its entries on show, so a new choice needs its
    // entries there as well. What is stored is the position in the list, not the text.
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
    // The two proxy groups are kept in members because MarkProxyInUse rewrites their titles on
    // every show to tell which one is in use.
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
    // A widget holds one layout at a time, and Qt refuses a second while the first is set. The
    // form layout from AddGroup is still empty here, so deleting it loses nothing and frees the
    // group for the grid.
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
    // The grid has three columns: the available codecs in 0, the two arrow buttons in 1 and the
    // selected codecs in 2, with the labels in row 0 above the lists.
    m_plstCodecAvailable = list("lstCodecAvailable", TXT_CFG_CODECS_AVAILABLE, 0);
    m_plstCodecSelected = list("lstCodecSelected", TXT_CFG_CODECS_SELECTED, 2);
    auto *pButtons = new QVBoxLayout;
    // The arrows are the same in any language, so they are not registered with Caption.
    // NamePagesForReader gives both buttons a spoken name; it finds the second by its object name,
    // as no member holds it.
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
    // The height is fixed, so a long list of devices scrolls and does not push the groups below it
    // off the page.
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
    // The combo box and the edit sit in a widget of their own, which takes the single field place
    // of the form row. Zero margins keep them level with the fields of the other rows.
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
    // The label's buddy is the combo box, so the period would have no name for a screen reader.
    // Registering the edit under the same message gives it one; FillCaptions sets no visible text
    // on a line edit.
    Caption(pPeriod, TXT_CFG_KEEP_ALIVE);
    static_cast<QFormLayout *>(pAccount->layout())->addRow(pLabel, pKeepAlive);
    AddCheck(pAccount, "chkAvoidInvalidRequest", TXT_CFG_BLOCK_UNAUTH);

    QGroupBox *pVoice = AddGroup(PAGE_ADVANCED, "grpAdvancedVoice", TXT_CFG_ADV_VOICE);
    AddCheck(pVoice, "chkEnableEchoNoiseCancellation", TXT_CFG_ECHO_CANCEL);
    AddCheck(pVoice, "chkEnableAGC", TXT_CFG_AGC);
    AddCheck(pVoice, "chkEnableMicBoost", TXT_CFG_MIC_BOOST);

    m_prdgDTMF = AddGroup(PAGE_ADVANCED, "rdgDTMF", TXT_CFG_DTMF);
    // Replaced by a grid for the radio buttons, so AddCheck and AddEdit no longer work on this
    // group.
    delete m_prdgDTMF->layout();
    auto *pGrid = new QGridLayout(m_prdgDTMF);
    pGrid->setContentsMargins(10, 6, 10, 6);
    m_pDTMFButtons = new QButtonGroup(this);
    for (int i = 0; i < static_cast<int>(DTMF_MODE_NAMES.size()); ++i) {
        auto *pRadio = new QRadioButton(m_prdgDTMF);
        pRadio->setObjectName(QStringLiteral("rdgDTMF%1").arg(i));
        // The id is the index in DTMF_MODE_NAMES and also the value of form.nDTMF: WriteForm looks
        // the button up by it and ReadForm takes it back from checkedId. Reordering the names
        // changes what a stored number means.
        m_pDTMFButtons->addButton(pRadio, i);
        // Filled row by row: mode 2 goes to row 1, column 0, and mode 3 to row 1, column 1.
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
    // The edit comes first, so it takes the spare width and the label's name; the button gets its
    // tool tip and spoken name in FillFixedLists.
    AddRow(pSecurity, TXT_CFG_CA_FILE, {m_ptxtCAFile, m_pcmdCAFile});
    connect(m_pcmdCAFile, &QPushButton::clicked, this, &TfrmConfiguration::cmdCAFileClick);

    // Three rows: the page has no room for five.
    QGroupBox *pNat = AddGroup(PAGE_NETWORK, "grpNAT", TXT_CFG_NAT_OPTIONS);
    m_ptxtSTUNServer = NewEdit(pNat, "txtSTUNServer");
    // Built by hand because AddCheck would give the box a row of its own, and it has to share the
    // one of the STUN server.
    auto *pchkICE = new QCheckBox(pNat);
    pchkICE->setObjectName(QStringLiteral("chkICE"));
    Caption(pchkICE, TXT_CFG_ICE);
    AddRow(pNat, TXT_CFG_STUN_SERVER, {m_ptxtSTUNServer, pchkICE});
    m_ptxtTURNServer = AddEdit(pNat, "txtTURNServer", TXT_CFG_TURN_SERVER);
    QLineEdit *ptxtTURNUser = NewEdit(pNat, "txtTURNUser");
    m_ptxtTURNPassword = NewEdit(pNat, "txtTURNPassword");
    m_ptxtTURNPassword->setEchoMode(QLineEdit::Password);
    // The user name must stay first, since the label speaks of it and names the first control. The
    // password says what it is through its placeholder and accessible name.
    AddRow(pNat, TXT_CFG_TURN_USER, {ptxtTURNUser, m_ptxtTURNPassword});
}

void TfrmConfiguration::CreateGeneralPage()
{
    CreatePage(PAGE_GENERAL, "grpGeneral");
    QGroupBox *pUrl = AddGroup(PAGE_GENERAL, "grpTelURLRequest", TXT_CFG_URL_PROTOCOL);
    AddCheck(pUrl, "chkCatchTelURLRequest", TXT_CFG_CATCH_URL);
    AddEdit(pUrl, "txtPrefixTelURLRequest", TXT_CFG_DIAL_PREFIX);
    // Kept in a member because CreateControls installs the event filter on this group once the
    // pages are built.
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
    // The two fields are placed by coordinates, so the form layout has to go: it would otherwise
    // take part in the sizing of the group.
    delete pInfo->layout();
    pInfo->setFixedHeight(85);
    auto field = [&](const char *pName, TMessageId nLabel, int nTop) {
        auto *pLabel = new QLabel(pInfo);
        Caption(pLabel, nLabel);
        pLabel->setGeometry(10, nTop + 5, 135, 16);
        auto *pEdit = new QLineEdit(pInfo);
        pEdit->setObjectName(QLatin1String(pName));
        pEdit->setReadOnly(true);
        // The field starts at 150 and is 160 narrower than the group, which leaves 10 free at the
        // right edge. With tops at 20 and 50 and a height of 22 the second field ends at 72,
        // inside the fixed height of 85; a third row would need a taller group.
        pEdit->setGeometry(150, nTop, kInnerGroupWidth - 160, 22);
        return pEdit;
    };
    m_ptxtAppName = field("txtAppName", TXT_CFG_APP_NAME, 20);
    m_ptxtAppVr = field("txtAppVr", TXT_CFG_APP_VERSION, 50);

    m_pgrpUserInfo = AddGroup(PAGE_ABOUT, "grpUserInfo", TXT_CFG_USER_INFO);
    AddEdit(m_pgrpUserInfo, "txtUserInfoName", TXT_CFG_FULL_NAME);
    AddEdit(m_pgrpUserInfo, "txtUserInfoMail", TXT_CFG_EMAIL);
    // The group stays hidden, and FillCaptions hides it again on every show, yet its edits exist
    // like the others: ClearEdits empties them and a lookup by name finds them.
    m_pgrpUserInfo->hide();
}
