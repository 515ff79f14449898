/*
 * Moves the phone's settings between the global records and the profile, where each value is
 * stored as text that has been encrypted and then Base64 encoded. On load, TLoader asks
 * TSettingsFile for a key, the cipher turns the raw text back into plain text, and the SettingTo
 * functions convert it to a number, flag or date. On save, TWriter takes the same path backwards
 * inside one WriteBatch. CreateSettingsCipher has to succeed before either direction is used:
 * without a context nothing decrypts, and reads fall back to their defaults. Reads hide their
 * errors behind the default, conversions throw TConvertError, and writes throw up to WriteBatch,
 * which turns that into false.
 */
#include "untConfig.h"

#include "untTranslate.h"

#include <QStringDecoder>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// ---- Cipher ------------------------------------------------------------------

QString SettingsPassphrase()
{
    // A variable that is unset and one that is set to nothing both give an empty string here, so
    // both lead to the default.
    QString sPassphrase = qEnvironmentVariable(SETTINGS_PASSPHRASE_ENV);
    return sPassphrase.isEmpty() ? QString::fromLatin1(SETTINGS_PASSPHRASE_DEFAULT)
                                 : sPassphrase;
}

TSettingsCipher::~TSettingsCipher()
{
    FreeSettingsCipher();
}

bool TSettingsCipher::CreateSettingsCipher(const QString &sPassphrase)
{
    // Releasing first makes a repeated call possible, for instance with another pass phrase; the
    // context of the earlier call would otherwise leak.
    FreeSettingsCipher();
    const QByteArray baPass = sPassphrase.toUtf8();
    unsigned int nKeyLength = 0;
    // SHA-256 yields 32 bytes, exactly the size of m_Key and of an AES-256 key. If the digest
    // fails, the method returns before a context exists, so IsCreated stays false.
    if (EVP_Digest(baPass.constData(), static_cast<size_t>(baPass.size()), m_Key.data(),
                   &nKeyLength, EVP_sha256(), nullptr) != 1
        || nKeyLength != m_Key.size())
        return false;
    m_pContext = EVP_CIPHER_CTX_new();
    return m_pContext != nullptr;
}

void TSettingsCipher::FreeSettingsCipher()
{
    // May be called any number of times, also before creation and again from the destructor,
    // because the pointer is null after the first release.
    if (m_pContext != nullptr)
        EVP_CIPHER_CTX_free(m_pContext);
    m_pContext = nullptr;
    // Unlike a plain memset, OPENSSL_cleanse is not dropped by the optimizer when the memory is
    // not read again, as is the case in the destructor.
    OPENSSL_cleanse(m_Key.data(), m_Key.size());
}

namespace {

// One whole AES-256-ECB pass over baIn; the context is reset before and
// after, so no value depends on another.
bool RunCipher(EVP_CIPHER_CTX *pContext, const unsigned char *pKey, bool bEncrypt,
               const QByteArray &baIn, QByteArray &baOut)
{
    // No context means that the cipher was not created or has been freed. The method leaves before
    // touching baOut.
    if (pContext == nullptr)
        return false;
    EVP_CIPHER_CTX_reset(pContext);
    // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes of input become 16 and 16
    // bytes become 32. Decryption never gives more than its input but may use the same room while
    // it works.
    baOut.resize(baIn.size() + 16);
    int nOut = 0;
    int nFinal = 0;
    auto *pOut = reinterpret_cast<unsigned char *>(baOut.data());
    const auto *pIn = reinterpret_cast<const unsigned char *>(baIn.constData());
    // ECB takes no initialization vector, hence the null argument. The chain stops at the first
    // failing step. The final step writes behind the nOut bytes of the update; when decrypting it
    // also checks the padding, which is where a wrong key usually shows.
    bool bOk = EVP_CipherInit_ex(pContext, EVP_aes_256_ecb(), nullptr, pKey, nullptr,
                                 bEncrypt ? 1 : 0) == 1
               && EVP_CipherUpdate(pContext, pOut, &nOut, pIn, static_cast<int>(baIn.size())) == 1
               && EVP_CipherFinal_ex(pContext, pOut + nOut, &nFinal) == 1;
    EVP_CIPHER_CTX_reset(pContext);
    // Cuts the buffer to the bytes really produced; with 5 bytes to encrypt, the update gives 0
    // and the final step 16. After a failure nothing is left, so a half-decrypted value cannot be
    // mistaken for a result.
    baOut.resize(bOk ? nOut + nFinal : 0);
    return bOk;
}

}  // namespace

QString TSettingsCipher::EncryptSetting(const QString &sPlain)
{
    QByteArray baCipher;
    // An empty text still encrypts to one block of padding, which is 24 Base64 characters. An
    // empty return value therefore means failure and not an empty setting.
    if (!RunCipher(m_pContext, m_Key.data(), true, sPlain.toUtf8(), baCipher))
        return {};
    return QString::fromLatin1(baCipher.toBase64());
}

bool TSettingsCipher::DecryptSetting(const QString &sBase64, QString &sPlain)
{
    // Cleared before the first check, so that each failing return below leaves an empty result.
    sPlain.clear();
    if (sBase64.isEmpty())
        return false;
    // With the abort option a character outside the alphabet is an error instead of being skipped.
    // Characters that Latin-1 lacks become '?' and are refused in the same way.
    auto decoded = QByteArray::fromBase64Encoding(sBase64.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // Encrypted data consists of whole 16-byte blocks. This also catches plain text that happens
    // to be valid Base64: "5060" decodes to 3 bytes and is refused here.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0)
        return false;
    QByteArray baPlain;
    if (!RunCipher(m_pContext, m_Key.data(), false, decoded.decoded, baPlain))
        return false;
    QStringDecoder toUtf16(QStringDecoder::Utf8);
    // The decoder runs only when its result is converted to QString. The explicit type matters,
    // because with auto the hasError test below would look at a decoder that has not worked yet.
    QString sText = toUtf16(baPlain);
    if (toUtf16.hasError())
        return false;
    sPlain = sText;
    return true;
}

// ---- Per-key access ----------------------------------------------------------

QString TSettingsFile::ReadSetting(const QString &sSection, const QString &sKey,
                                   const QString &sDefault)
{
    // Neither a read error of the profile nor a damaged value gets past this method; both give the
    // default. A value that decrypts well but has the wrong form is returned, and is rejected
    // later by the conversion.
    try {
        const QString sRaw = m_Profile.ReadString(sSection, sKey, sDefault);
        // For an absent key the profile hands back sDefault, which is plain text and must not go
        // through the cipher. With a default of "5060" and no such key, "5060" is returned as it
        // is.
        if (sRaw == sDefault)
            return sDefault;
        QString sPlain;
        // A setting stored as empty decrypts successfully and comes back empty; the default does
        // not replace it.
        return m_Cipher.DecryptSetting(sRaw, sPlain) ? sPlain : sDefault;
    } catch (...) {
        return sDefault;
    }
}

bool TSettingsFile::WriteSetting(const QString &sSection, const QString &sKey,
                                 const QString &sPlain)
{
    // Errors of the profile leave as exceptions and not as a false result, which is why TWriter
    // ignores the return value and WriteBatch catches.
    m_Profile.WriteString(sSection, sKey, m_Cipher.EncryptSetting(sPlain));
    return true;
}

bool TSettingsFile::EraseSection(const QString &sSection)
{
    m_Profile.EraseSection(sSection);
    return true;
}

// ---- Value forms -------------------------------------------------------------

QString TrimSetting(const QString &sValue)
{
    qsizetype nBegin = 0;
    qsizetype nEnd = sValue.size();
    // Everything up to U+0020 counts as blank, control characters included. A no-break space
    // (U+00A0) stays, whereas QString::trimmed would remove it.
    while (nBegin < nEnd && sValue[nBegin].unicode() <= 0x20)
        ++nBegin;
    // The bound is nBegin and not 0: for a text of blanks only, the first loop has already reached
    // nEnd, this one does not run, and the result is empty.
    while (nEnd > nBegin && sValue[nEnd - 1].unicode() <= 0x20)
        --nEnd;
    return sValue.mid(nBegin, nEnd - nBegin);
}

std::int32_t SettingToInt(const QString &sValue)
{
    // Decimal with an optional sign; leading blanks are tolerated as the
    // desktop conversion did, anything else is an error.
    QString sText = sValue;
    // Only the front is stripped: "  42" gives 42, while "42 " is refused by the digit check
    // below.
    while (!sText.isEmpty() && sText.front().unicode() <= 0x20)
        sText.remove(0, 1);
    bool bOk = false;
    // Takes care of the range: "2147483648" consists of digits only but does not fit 32 bits, so
    // bOk is false. A lone "-" also fails here, since the digit check finds no characters after
    // the sign to object to.
    const int nValue = sText.toInt(&bOk, 10);
    // toInt by itself tolerates blanks at the end, so the characters are checked separately. The
    // isEmpty test has to come first because sText[0] needs at least one character.
    const bool bDigitsOnly = !sText.isEmpty()
                             && std::all_of(sText.begin() + ((sText[0] == '-' || sText[0] == '+') ? 1 : 0),
                                            sText.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    if (!bOk || !bDigitsOnly)
        throw TConvertError("'" + sValue.toStdString() + "' is not a valid integer value");
    return nValue;
}

bool SettingToBool(const QString &sValue)
{
    bool bNumber = false;
    // Numbers are tried before words, and anything other than zero is true: "-1" and "2" give
    // true, "0" and "0.0" give false.
    const double dValue = sValue.trimmed().toDouble(&bNumber);
    if (bNumber)
        return dValue != 0.0;
    // The words are compared with the untrimmed text in any letter case, so "TRUE" is accepted,
    // while " True" ends in the exception although " 1" passes as a number.
    if (sValue.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (sValue.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw TConvertError("'" + sValue.toStdString() + "' is not a valid boolean value");
}

QString IntToSetting(std::int32_t nValue)
{
    return QString::number(nValue);
}

QString BoolToSetting(bool bValue)
{
    // SettingToBool reads this form back through its number branch.
    return bValue ? QStringLiteral("-1") : QStringLiteral("0");
}

QString BoolToHistorySetting(bool bValue)
{
    // The word form is used for the MISSEDCALL key of the call history; SettingToBool reads it
    // back through its word branch.
    return bValue ? QStringLiteral("True") : QStringLiteral("False");
}

QString DateTimeToSetting(TDateTimeDays tValue)
{
    // Fifteen significant digits leave ten decimals for a five-digit day count such as 45000,
    // which resolves the time of day to about ten microseconds.
    return QString::number(tValue, 'g', 15);  // C locale: always '.'
}

bool SettingToDateTime(const QString &sValue, TDateTimeDays &tValue)
{
    QString sText = sValue;
    // "45000,5" becomes 45000.5, which is noon on that day. A text with both signs, such as
    // "1,234.5", ends up with two points and is refused.
    sText.replace(QLatin1Char(','), QLatin1Char('.'));
    bool bOk = false;
    const double dValue = sText.toDouble(&bOk);
    if (!bOk || !std::isfinite(dValue))
        return false;
    tValue = dValue;
    return true;
}

QString CallHistorySection(int nIndex)
{
    // LoadHistoryEntry and WriteCloseKeys both take the section name from here, which keeps them
    // on the same sections. The index starts at 0, so the first one is CALLHISTORY_0.
    return QStringLiteral("CALLHISTORY_") + QString::number(nIndex);
}

// ---- Load --------------------------------------------------------------------

namespace {

// These have to remain texts that SettingToBool understands, because a default passes through that
// conversion too.
const QString kTrue = QStringLiteral("-1");
const QString kFalse = QStringLiteral("0");

QString Def(bool bValue)
{
    return bValue ? kTrue : kFalse;
}

// Reads typed values for LoadSettings. Each getter passes its default to ReadSetting as text, so
// defaults and stored values go through the same conversion. Int and Bool let TConvertError
// through to the caller. It keeps only a reference, so the TSettingsFile must outlive it.
class TLoader {
public:
    explicit TLoader(TSettingsFile &settings) : m_Settings(settings) {}

    QString Text(const char *pSection, const char *pKey, const QString &sDefault = {})
    {
        return m_Settings.ReadSetting(QLatin1String(pSection), QLatin1String(pKey), sDefault);
    }
    QString Trimmed(const char *pSection, const char *pKey, const QString &sDefault = {})
    {
        return TrimSetting(Text(pSection, pKey, sDefault));
    }
    std::int32_t Int(const char *pSection, const char *pKey, std::int32_t nDefault)
    {
        return SettingToInt(Text(pSection, pKey, QString::number(nDefault)));
    }
    bool Bool(const char *pSection, const char *pKey, bool bDefault)
    {
        return SettingToBool(Text(pSection, pKey, Def(bDefault)));
    }
    // Leaves the field alone when the stored name is not in the table.
    template <typename TEnum, std::size_t N>
    void Named(const char *pSection, const char *pKey, const char *pDefault,
               const std::array<const char *, N> &vNames, TEnum &tField)
    {
        // The position in the table is cast straight to the enum, so the order of the names must
        // match the enum values. pDefault stands in for an absent or undecryptable key, not for an
        // unknown name.
        const int nIndex = IndexOfName(vNames, Trimmed(pSection, pKey, QLatin1String(pDefault)));
        if (nIndex >= 0)
            tField = static_cast<TEnum>(nIndex);
    }

    TSettingsFile &m_Settings;
};

QByteArray CodecKey(int nSlot)
{
    return "CODEC_" + QByteArray::number(nSlot);
}

// A file that holds none of the codec keys has never had its codecs chosen:
// it gets the default list. A file that holds any of them keeps exactly what
// it names, empty slots included.
bool NamesCodecs(TSettingsFile &settings)
{
    static const QString sAbsent = QStringLiteral("<absent>");  // never a stored (Base64) value
    try {
        // Asks the profile directly, because ReadSetting would answer with the default both for an
        // absent key and for one that does not decrypt, and only the first counts as never chosen.
        for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot)
            if (settings.Profile().ReadString(QStringLiteral("CODECS"), QLatin1String(CodecKey(nSlot)),
                                              sAbsent)
                != sAbsent)
                return true;
        return false;
    } catch (...) {
        return true;  // unreadable: every key reads as its default, as before
    }
}

void LoadCodecs(TSettingsFile &settings, TLoader &load, TCodecsInfo &codecs)
{
    // The default list is taken as a whole or not at all; it never fills single gaps in a stored
    // selection.
    if (!NamesCodecs(settings)) {
        codecs = DEFAULT_CODECS;
        return;
    }
    for (int nSlot = 1; nSlot <= CODEC_SLOTS; ++nSlot) {
        // Emptied first, so that a missing or unknown name leaves the slot empty instead of
        // keeping the codec it held before the load.
        codecs.Slot(nSlot) = CODEC_NULL;
        // The array returned by CodecKey lives until the end of this statement, which is long
        // enough for the pointer taken from it.
        const QString sName = load.Trimmed("CODECS", CodecKey(nSlot).constData());
        const int nIndex = sName.isEmpty() ? -1 : IndexOfName(CODEC_NAMES, sName);
        if (nIndex >= 0)
            codecs.Slot(nSlot) = static_cast<TCodecs_OPT>(nIndex);
    }
}

void LoadHistoryEntry(TLoader &load, int nIndex, TCallHistoryInfo &entry)
{
    // Kept in a named variable because pSection points into it and is used down to the end of the
    // function.
    const QByteArray baSection = CallHistorySection(nIndex).toLatin1();
    const char *pSection = baSection.constData();
    // Only the low byte of the stored number survives: 257 is read as 1. Text that is not an
    // integer throws and, unlike a bad start time, ends the whole load.
    entry.tCallDirection = static_cast<TCallDirection_OPT>(
        static_cast<std::uint8_t>(load.Int(pSection, "CALLDIRECTION", 0)));
    entry.bMissedCall = SettingToBool(load.Text(pSection, "MISSEDCALL", QStringLiteral("False")));
    entry.sName = load.Trimmed(pSection, "NAME");
    entry.sNumber = load.Trimmed(pSection, "NUMBER");
    // A direction of 0, which is also what an absent section gives, leaves tCallStartTime as it
    // was.
    if (entry.tCallDirection > 0) {
        try {
            TDateTimeDays tStart = entry.tCallStartTime;
            if (SettingToDateTime(load.Trimmed(pSection, "STARTTIME", QStringLiteral("0")), tStart))
                entry.tCallStartTime = tStart;
        } catch (...) {
            // a start time that cannot be read keeps the previous value
        }
    }
    entry.nDuration = load.Int(pSection, "DURATION", 0);
}

}  // namespace

// Fills the global records directly, key by key. When a conversion throws, the fields before it
// already hold the new values and those after it the old ones. Failure shows only as that
// exception; the return value is always true.
bool LoadSettings(TSettingsFile &settings)
{
    TLoader load(settings);
    TConfigInfo &cfg = MyConfigInfo;

    // Neither WriteSaveSettingsKeys nor WriteCloseKeys writes the LOG and PANEL keys, so a new
    // value for them has to come from elsewhere.
    cfg.nLogVerbose = load.Int("LOG", "VERBOSE", 1);
    cfg.sSkinName = load.Text("PANEL", "SKIN", QStringLiteral("SkinQel"));
    cfg.sLanguage = load.Text("PANEL", "LANGUAGE", QStringLiteral("BR"));

    cfg.nSIPExpire = load.Int("SIP", "SIPExpire", 3600);
    cfg.bBindToListenIP = load.Bool("SIP", "BindToListenIP", false);
    cfg.sUserName = load.Text("SIP", "SIPName");
    cfg.sDisplayName = load.Text("SIP", "SIPDisplayName");
    cfg.sAuthLogin = load.Text("SIP", "SIPAuthLogin");
    cfg.sAuthPassword = load.Text("SIP", "SIPAuthPassword");
    cfg.sDomain = load.Text("SIP", "SIPDomain");
    cfg.sSIPProxy1 = load.Text("SIP", "SIPProxy");
    cfg.sSIPProxyAlias1 = load.Text("SIP", "SIPProxyAlias");
    cfg.sSIPProxy2 = load.Text("SIP", "SIPProxy2");
    cfg.sSIPProxyAlias2 = load.Text("SIP", "SIPProxyAlias2");
    cfg.bAlternativeProxy = load.Bool("SIP", "AlternativeProxy", false);
    cfg.bRegisterToProxy = load.Bool("SIP", "RegisterToProxy", true);

    LoadCodecs(settings, load, cfg.MyCodecsInfo);

    // The message text itself serves as the device name when none is stored, and SaveSettings then
    // writes that text to the file like any other name.
    const QString sDefaultDevice = Msg(TXT_DEFAULT_DEVICE);
    cfg.sAudioDeviceIn = load.Text("AUDIO", "DeviceIn", sDefaultDevice);
    cfg.sAudioDeviceOut = load.Text("AUDIO", "DeviceOut", sDefaultDevice);
    cfg.sAudioDeviceRing = load.Text("AUDIO", "DeviceRing", sDefaultDevice);

    cfg.nRegisterToProxyTime = load.Int("ADVANCED", "RegisterToProxyTime", 1800);
    cfg.bEnableKeepAlive = load.Bool("ADVANCED", "EnableKeepAlive", true);
    cfg.nKeepAliveTime = load.Int("ADVANCED", "KeepAliveTime", 10);
    cfg.bAvoidInvalidRequest = load.Bool("ADVANCED", "AvoidInvalidRequest", true);
    cfg.bEnableEchoNoiseCancellation = load.Bool("ADVANCED", "EnableEchoNoiseCancellation", true);
    cfg.bEnableAGC = load.Bool("ADVANCED", "EnableAGC", false);
    cfg.bEnableMicBoost = load.Bool("ADVANCED", "EnableMicBoost", false);

    cfg.nSIPPort = load.Int("NETWORK", "SIPPort", 5060);
    cfg.nRTPPort = load.Int("NETWORK", "RTPPort", 10000);
    load.Named("NETWORK", "CallQOS", "None", QOS_LEVEL_NAMES, cfg.tCallQOS);
    load.Named("NETWORK", "MediaQOS", "None", QOS_LEVEL_NAMES, cfg.tMediaQOS);
    load.Named("NETWORK", "Transport", "UDP", TRANSPORT_NAMES, cfg.tTransport);
    load.Named("NETWORK", "MediaEncryption", "None", MEDIA_ENCRYPTION_NAMES, cfg.tMediaEncryption);
    // The file name and the server names are trimmed here, and CopyNetwork trims them too. The
    // TURN user and password are taken as stored, since blanks may belong to them.
    cfg.sCAFile = load.Trimmed("NETWORK", "CAFile");
    cfg.sSTUNServer = load.Trimmed("NETWORK", "STUNServer");
    cfg.bICE = load.Bool("NETWORK", "ICE", false);
    cfg.sTURNServer = load.Trimmed("NETWORK", "TURNServer");
    cfg.sTURNUser = load.Text("NETWORK", "TURNUser");
    cfg.sTURNPassword = load.Text("NETWORK", "TURNPassword");

    load.Named("DTMF", "MODE", "Force SIP Info", DTMF_MODE_NAMES, cfg.tDTMF);
    cfg.nDTMFVol = load.Int("DTMF", "Volume", 50);

    cfg.bEnableTelURLRequest = load.Bool("URLREQUEST", "Enabled", true);
    cfg.sTelURLDialPrefix = load.Text("URLREQUEST", "DialPrefix");

    MyVaxSIPInfo.nMicVol = load.Int("APP", "MIC_VOL", 5);
    MyVaxSIPInfo.nSpkVol = load.Int("APP", "SPK_VOL", 5);

    for (int i = 0; i < LAST_CALLS_SIZE; ++i) {
        // The key needs a variable of its own so that the pointer passed on the next line stays
        // valid.
        const QByteArray baKey = "CALL_" + QByteArray::number(i);
        MyWindowComponentInfo.vLastCalls[i] = load.Trimmed("LASTCALLS", baKey.constData());
    }

    MyWindowComponentInfo.nCallHistoryTotal = 0;
    // Each entry is read even when its section is absent; it then gets direction 0, empty texts
    // and duration 0.
    for (int n = 0; n < CALL_HISTORY_SIZE; ++n)
        LoadHistoryEntry(load, n, MyVaxSIPInfo.tCallHistory[n]);

    cfg.sRingFileNameIn = load.Trimmed("OTHER_OPTIONS", "RING_IN_FILENAME", QStringLiteral("RingIn.wav"));
    cfg.sRingFileNameOut = load.Trimmed("OTHER_OPTIONS", "RING_OUT_FILENAME", QStringLiteral("RingOut.wav"));
    cfg.sDTMFFileName = load.Trimmed("OTHER_OPTIONS", "DTMF_FILENAME", QStringLiteral("DTMF.wav"));
    cfg.sBeepFileName = load.Trimmed("OTHER_OPTIONS", "BEEP_FILENAME", QStringLiteral("Beep.wav"));

    TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    integrator.bEnabled = load.Bool("INTEGRATOR", "Enabled", false);
    integrator.nMethod = load.Int("INTEGRATOR", "Method", 2);
    integrator.sTarget = load.Trimmed("INTEGRATOR", "Target");
    integrator.sSeparator1 = load.Trimmed("INTEGRATOR", "Separator1", QStringLiteral("#"));
    integrator.sSeparator2 = load.Trimmed("INTEGRATOR", "Separator2", QStringLiteral(":"));

    TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
    buttons.bAutoAnswerOn = load.Bool("CUSTOMBUTTONS", "AutoAnswerOn", false);
    buttons.bDNDOff = load.Bool("CUSTOMBUTTONS", "DNDOff", false);
    buttons.bBlockOutgoingCalls = load.Bool("CUSTOMBUTTONS", "BlockOutgoingCalls", false);

    MyUserInfo.sUserInfoName = load.Text("USERINFO", "NAME");
    MyUserInfo.sUserInfoMail = load.Text("USERINFO", "MAIL");
    return true;
}

// ---- Save --------------------------------------------------------------------

namespace {

// Counterpart of TLoader: turns values into their stored text and sends them to WriteSetting.
// Exceptions pass through on purpose, as they are what stops a batch at the failing key.
class TWriter {
public:
    explicit TWriter(TSettingsFile &settings) : m_Settings(settings) {}
    // This overload takes section names built at run time, such as those of the call history; the
    // one below serves the literal names.
    void Text(const QString &sSection, const char *pKey, const QString &sValue)
    {
        m_Settings.WriteSetting(sSection, QLatin1String(pKey), sValue);
    }
    void Text(const char *pSection, const char *pKey, const QString &sValue)
    {
        // The conversion selects the QString overload. Passing pSection unchanged would call this
        // same method again without end.
        Text(QLatin1String(pSection), pKey, sValue);
    }
    void Int(const char *pSection, const char *pKey, std::int32_t nValue)
    {
        Text(pSection, pKey, IntToSetting(nValue));
    }
    void Bool(const char *pSection, const char *pKey, bool bValue)
    {
        Text(pSection, pKey, BoolToSetting(bValue));
    }
    void Erase(const QString &sSection) { m_Settings.EraseSection(sSection); }

private:
    TSettingsFile &m_Settings;
};

// Runs the writes as one atomic replace of the file. A failing write stops
// the rest; the keys before it are still stored, as key-by-key writing
// would have left them.
bool WriteBatch(TSettingsFile &settings, const std::function<void(TWriter &)> &write)
{
    IProfile &profile = settings.Profile();
    TWriter writer(settings);
    bool bOk = true;
    // If the batch cannot be opened, nothing is written and EndBatch is not called.
    try {
        profile.BeginBatch();
    } catch (...) {
        return false;
    }
    try {
        write(writer);
    } catch (...) {
        bOk = false;
    }
    // Has to run after a failed write as well, since it closes the batch that BeginBatch opened. A
    // failure at this point makes the result false even if each write went well.
    try {
        profile.EndBatch();
    } catch (...) {
        bOk = false;
    }
    return bOk;
}

void WriteSaveSettingsKeys(TWriter &w)
{
    const TConfigInfo &cfg = MyConfigInfo;
    w.Int("SIP", "SIPExpire", cfg.nSIPExpire);
    w.Bool("SIP", "BindToListenIP", cfg.bBindToListenIP);
    w.Text("SIP", "SIPName", cfg.sUserName);
    w.Text("SIP", "SIPDisplayName", cfg.sDisplayName);
    w.Text("SIP", "SIPAuthLogin", cfg.sAuthLogin);
    w.Text("SIP", "SIPAuthPassword", cfg.sAuthPassword);
    w.Text("SIP", "SIPDomain", cfg.sDomain);
    w.Text("SIP", "SIPProxy", cfg.sSIPProxy1);
    w.Text("SIP", "SIPProxyAlias", cfg.sSIPProxyAlias1);
    w.Text("SIP", "SIPProxy2", cfg.sSIPProxy2);
    w.Text("SIP", "SIPProxyAlias2", cfg.sSIPProxyAlias2);
    w.Bool("SIP", "AlternativeProxy", cfg.bAlternativeProxy);
    w.Bool("SIP", "RegisterToProxy", cfg.bRegisterToProxy);

    TCodecsInfo codecs = cfg.MyCodecsInfo;
    for (int nSlot = 1; nSlot <= 5; ++nSlot) {
        const QByteArray baKey = "CODEC_" + QByteArray::number(nSlot);
        const auto nCodec = static_cast<std::size_t>(codecs.Slot(nSlot));
        // A slot without a name in the table is written as an empty value, not left out. The key
        // then exists, so NamesCodecs finds it at the next load and the empty slot is kept instead
        // of the default list returning.
        w.Text("CODECS", baKey.constData(),
               nCodec < CODEC_NAMES.size() ? QString::fromUtf8(CODEC_NAMES[nCodec]) : QString());
    }

    w.Text("AUDIO", "DeviceIn", cfg.sAudioDeviceIn);
    w.Text("AUDIO", "DeviceOut", cfg.sAudioDeviceOut);
    w.Text("AUDIO", "DeviceRing", cfg.sAudioDeviceRing);

    w.Int("ADVANCED", "RegisterToProxyTime", cfg.nRegisterToProxyTime);
    w.Bool("ADVANCED", "EnableKeepAlive", cfg.bEnableKeepAlive);
    w.Int("ADVANCED", "KeepAliveTime", cfg.nKeepAliveTime);
    w.Bool("ADVANCED", "AvoidInvalidRequest", cfg.bAvoidInvalidRequest);
    w.Bool("ADVANCED", "EnableEchoNoiseCancellation", cfg.bEnableEchoNoiseCancellation);
    w.Bool("ADVANCED", "EnableAGC", cfg.bEnableAGC);
    w.Bool("ADVANCED", "EnableMicBoost", cfg.bEnableMicBoost);

    w.Int("NETWORK", "SIPPort", cfg.nSIPPort);
    w.Int("NETWORK", "RTPPort", cfg.nRTPPort);
    // at() throws when the value lies outside the table. WriteBatch then returns false, with the
    // keys above stored and those below not written.
    w.Text("NETWORK", "CallQOS", QString::fromUtf8(QOS_LEVEL_NAMES.at(cfg.tCallQOS)));
    w.Text("NETWORK", "MediaQOS", QString::fromUtf8(QOS_LEVEL_NAMES.at(cfg.tMediaQOS)));
    w.Text("NETWORK", "Transport", QString::fromUtf8(TRANSPORT_NAMES.at(cfg.tTransport)));
    w.Text("NETWORK", "MediaEncryption", QString::fromUtf8(MEDIA_ENCRYPTION_NAMES.at(cfg.tMediaEncryption)));
    w.Text("NETWORK", "CAFile", cfg.sCAFile);
    w.Text("NETWORK", "STUNServer", cfg.sSTUNServer);
    w.Bool("NETWORK", "ICE", cfg.bICE);
    w.Text("NETWORK", "TURNServer", cfg.sTURNServer);
    w.Text("NETWORK", "TURNUser", cfg.sTURNUser);
    w.Text("NETWORK", "TURNPassword", cfg.sTURNPassword);

    w.Text("DTMF", "MODE", QString::fromUtf8(DTMF_MODE_NAMES.at(cfg.tDTMF)));
    w.Int("DTMF", "Volume", cfg.nDTMFVol);

    w.Bool("URLREQUEST", "Enabled", cfg.bEnableTelURLRequest);
    w.Text("URLREQUEST", "DialPrefix", cfg.sTelURLDialPrefix);

    const TConfigIntegratorInfo &integrator = MyConfigFeaturesInfo.MyConfigIntegratorInfo;
    w.Bool("INTEGRATOR", "Enabled", integrator.bEnabled);
    w.Int("INTEGRATOR", "Method", integrator.nMethod);
    w.Text("INTEGRATOR", "Target", integrator.sTarget);
    w.Text("INTEGRATOR", "Separator1", integrator.sSeparator1);
    w.Text("INTEGRATOR", "Separator2", integrator.sSeparator2);

    const TConfigCustomButtonsInfo &buttons = MyConfigFeaturesInfo.MyConfigCustomButtonsInfo;
    w.Bool("CUSTOMBUTTONS", "AutoAnswerOn", buttons.bAutoAnswerOn);
    w.Bool("CUSTOMBUTTONS", "DNDOff", buttons.bDNDOff);
    w.Bool("CUSTOMBUTTONS", "BlockOutgoingCalls", buttons.bBlockOutgoingCalls);

    w.Text("USERINFO", "NAME", MyUserInfo.sUserInfoName);
    w.Text("USERINFO", "MAIL", MyUserInfo.sUserInfoMail);
}

void WriteCloseKeys(TWriter &w)
{
    w.Int("APP", "MIC_VOL", MyVaxSIPInfo.nMicVol);
    w.Int("APP", "SPK_VOL", MyVaxSIPInfo.nSpkVol);
    for (int i = 0; i < LAST_CALLS_SIZE; ++i) {
        const QByteArray baKey = "CALL_" + QByteArray::number(i);
        w.Text("LASTCALLS", baKey.constData(), MyWindowComponentInfo.vLastCalls[i]);
    }
    for (int n = 0; n < CALL_HISTORY_SIZE; ++n) {
        // Entry n always goes to section n, so the order in the array is the order in the file.
        const TCallHistoryInfo &entry = MyVaxSIPInfo.tCallHistory[n];
        const QString sSection = CallHistorySection(n);
        if (entry.tCallDirection == CALL_NONE) {
            // The entries shift down with every call: a section left as it
            // was would bring back a call that is now held one place further.
            w.Erase(sSection);
            continue;
        }
        w.Text(sSection, "CALLDIRECTION", IntToSetting(entry.tCallDirection));
        // The one flag written as "True" or "False"; the others go through Bool as "-1" or "0".
        w.Text(sSection, "MISSEDCALL", BoolToHistorySetting(entry.bMissedCall));
        w.Text(sSection, "NAME", entry.sName);
        w.Text(sSection, "NUMBER", entry.sNumber);
        w.Text(sSection, "STARTTIME", DateTimeToSetting(entry.tCallStartTime));
        w.Text(sSection, "DURATION", IntToSetting(entry.nDuration));
    }
}

}  // namespace

bool SaveSettings(TSettingsFile &settings)
{
    return WriteBatch(settings, WriteSaveSettingsKeys);
}

// Leaves the configuration keys alone, so changes to those records that were not written by
// SaveSettings do not reach the file through this call.
bool SaveGeneralIniCloseApp(TSettingsFile &settings)
{
    return WriteBatch(settings, WriteCloseKeys);
}
