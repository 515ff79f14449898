// TfrmConfiguration on every show: captions in the current language, the
// fixed and device lists, the values of the form written into the controls
// and read back, the codec lists and the controls the check boxes enable.
#include "untConfiguration.h"
#include "untConfigurationTables.h"

#include "untMessage.h"
#include "untSkin.h"
#include "untTranslate.h"
#include "untVariables.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#ifndef QEL_PROJECT_VERSION
// Used when the build passes no version: the About page then shows 0, followed by the custom build
// text.
#define QEL_PROJECT_VERSION "0"
#endif

using namespace ConfigurationTables;

namespace {

// The check boxes that enable other controls.
struct TEnabler {
    // Object names, as in the tables of bindings. EnableByChecks looks them up on every call, so
    // renaming a control on its page means renaming it here too.
    const char *pCheck;
    std::vector<const char *> vControlled;
};
const TEnabler kEnablers[] = {
    {"chkSIPProxy2", {"txtSIPProxy2", "txtSIPProxyAlias2"}},
    {"chkCatchTelURLRequest", {"txtPrefixTelURLRequest"}},
    {"chkIntegratorEnabled",
     {"cboIntegratorMethod", "txtIntegratorTarget", "txtIntegratorSeparator1", "txtIntegratorSeparator2"}},
};

}  // namespace

// ---- Show -------------------------------------------------------------------------

void TfrmConfiguration::FormShow(TValidate &controller)
{
    // Set before anything is filled, because FillCaptions and FillDeviceLists ask the controller
    // for codecs and devices. The window keeps the address and owns nothing, so the controller
    // must outlive its use here.
    m_pController = &controller;
    try {
        // FillCaptions must come before FillValues: it fills the choices and the device lists, and
        // WriteForm skips an index or row that lies outside what a list holds at that moment. It
        // also empties all edits, which would wipe the values if it ran later.
        FillCaptions();
        ApplyShape();
        FillValues();
    } catch (...) {
        // the window opens with what it has
    }
    // Filling the controls fired their change events: a fresh window is unchanged.
    myModalResult = CONFIG_RESULT_CANCEL;
    mySNCount = 0;
    // Centres on the area left free by task bars; without a screen the window stays where it is. A
    // 600 by 400 window on a free area of 1920 by 1040 at the origin moves to (959, 519) - (299,
    // 199) = (660, 320).
    if (const QScreen *pScreen = QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - rect().center());
}

void TfrmConfiguration::FillCaptions()
{
    setWindowTitle(Msg(TXT_CFG_TITLE) + QStringLiteral(" - ") + Msg(TXT_APP_TITLE));
    // The casts decide what a caption means for its control: a title, a button text or a label
    // text. Line edits and lists match none of them, so for those the message serves as the
    // accessible name alone.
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
        // A button is already read by its visible text, so its accessible name is cleared unless
        // the caption is empty. Other controls get the caption itself. A label without a buddy,
        // such as the web-site link, leaves pNamed null and names nothing.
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
    // Has to follow the loop over the captions, which has just set both proxy titles without the
    // in-use mark.
    MarkProxyInUse();
    // A default for the case that the settings hold a mode without a button: WriteForm then leaves
    // this one checked. The integrator method set next works alike, as WriteForm leaves a choice
    // alone when its index is out of range.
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
    // Finds the edits at any depth, including the read-only ones on the About page, which
    // FillValues writes again. Nothing typed before an earlier Cancel survives into this show.
    for (QLineEdit *pEdit : findChildren<QLineEdit *>())
        pEdit->clear();
}

void TfrmConfiguration::FillFixedLists()
{
    m_pcboEnableKeepAlive->clear();
    // The position is the value: 0 stands for enabled and 1 for disabled, the reverse of the usual
    // flag. The same holds for the other lists here, so entries may be translated but not
    // reordered.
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
    // A placeholder shows while the edit is empty and is not part of text(), so ReadForm still
    // returns an empty string for these fields.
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
    // Without a controller both lists stay empty, and refill then leaves the widgets as they are.
    QStringList vInputs;
    QStringList vOutputs;
    if (m_pController != nullptr) {
        m_pController->GetListAudioDeviceIn(vInputs);
        m_pController->GetListAudioDeviceOut(vOutputs);
    }
    refill(m_plstAudioIn, vInputs);
    refill(m_plstAudioOut, vOutputs);
    // Ringing is played through an output device, so this list offers the same names as the one
    // above but keeps a choice of its own.
    refill(m_plstAudioRing, vOutputs);
}

void TfrmConfiguration::MarkProxyInUse()
{
    const bool bMain = MyAppInfo.bUsingMainProxy;
    const std::pair<QGroupBox *, TMessageId> vGroups[] = {{m_pgrpSIPProxy1, TXT_CFG_MAIN_PROXY},
                                                          {m_pgrpSIPProxy2, TXT_CFG_ALT_PROXY}};
    for (const auto &[pGroup, nTitle] : vGroups) {
        // True for exactly one group. With bMain true the first compares true with true and the
        // second false with true; with bMain false the second compares false with false and is the
        // one marked.
        const bool bInUse = (pGroup == m_pgrpSIPProxy1) == bMain;
        pGroup->setTitle(Msg(nTitle) + (bInUse ? Msg(TXT_CFG_IN_USE) : QString()));
        pGroup->setProperty("inUse", bInUse);
        // A style sheet that selects on a property is not evaluated again when the property
        // changes. Taking the style off and putting it on makes the new inUse value visible.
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
        // An index outside the list is skipped, and the choice keeps the entry that filling the
        // list left current.
        if (form.*choice.pValue >= 0 && form.*choice.pValue < pChoice->count())
            pChoice->setCurrentIndex(form.*choice.pValue);
    }
    if (QAbstractButton *pMode = m_pDTMFButtons->button(form.nDTMF))
        pMode->setChecked(true);
    SetCodecLists(form.vCodecSelected, form.vCodecAvailable);
    for (const TDeviceBinding &device : kDevices) {
        auto *pList = Named<QListWidget>(this, device.pName);
        pList->clearSelection();
        // Drops the choice of the previous show first. If the stored row is -1 or beyond the end,
        // the list stays without a selection, and ReadForm reports that as -1 again.
        pList->setCurrentRow(-1);
        const int nRow = form.*device.pRow;
        if (nRow >= 0 && nRow < pList->count())
            pList->setCurrentRow(nRow);
    }
    // Comes last because it reads the boxes set above, and setChecked does not raise the clicked
    // signal that the box handlers wait for.
    EnableByChecks();
}

TConfigurationForm TfrmConfiguration::ReadForm() const
{
    // The counterpart of WriteForm over the same tables, so a control added to a table is both
    // written and read. Values are taken as they stand, without trimming or checking.
    TConfigurationForm form;
    for (const TEditBinding &edit : kEdits)
        form.*edit.pValue = Named<QLineEdit>(this, edit.pName)->text();
    for (const TCheckBinding &check : kChecks)
        form.*check.pValue = Named<QAbstractButton>(this, check.pName)->isChecked();
    for (const TChoiceBinding &choice : kChoices)
        form.*choice.pValue = Named<QComboBox>(this, choice.pName)->currentIndex();
    // -1 when no mode is checked.
    form.nDTMF = m_pDTMFButtons->checkedId();
    // The codecs are read in the order of the rows, so the order on screen is the order in the
    // form.
    for (int i = 0; i < m_plstCodecSelected->count(); ++i)
        form.vCodecSelected << m_plstCodecSelected->item(i)->text();
    for (int i = 0; i < m_plstCodecAvailable->count(); ++i)
        form.vCodecAvailable << m_plstCodecAvailable->item(i)->text();
    for (const TDeviceBinding &device : kDevices) {
        const QList<QListWidgetItem *> vSelected = Named<QListWidget>(this, device.pName)->selectedItems();
        // The lists allow a single selection, so the first selected item is the only one. With
        // none, the row becomes -1 and the text keeps the form's initial value.
        form.*device.pRow = vSelected.isEmpty() ? -1 : Named<QListWidget>(this, device.pName)->row(vSelected[0]);
        if (!vSelected.isEmpty())
            form.*device.pText = vSelected[0]->text();
    }
    return form;
}

void TfrmConfiguration::SetCodecLists(const QStringList &vSelected, const QStringList &vAvailable)
{
    // Clearing deletes the items together with their grey marks, so the marks are made anew after
    // the refill. They rely on m_vCodecUnavailable, which FillCaptions fetches before FillValues
    // gets here.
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
        // Compares the whole text, including case, so a codec must be spelled in the list exactly
        // as the component reports it.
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
        // With chkSIPProxy2 off, its address and alias are disabled but keep their text, and
        // ReadForm still reads it, so switching the box off loses nothing that was typed.
        const bool bOn = Named<QAbstractButton>(this, enabler.pCheck)->isChecked();
        for (const char *pName : enabler.vControlled)
            Named<QWidget>(this, pName)->setEnabled(bOn);
    }
}
